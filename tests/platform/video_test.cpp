// Video platform: the 16:9 rectangle, the capability report for a range of
// drivers, buffer entry-point routing, and video_start on the test display.
#include <GL/glew.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gl_context.h"
#include "platform/caps.h"
#include "platform/video.h"

namespace {

// ---- viewport_fit ----------------------------------------------------------

struct FitCase {
    // A window size in pixels, the aspect the display should have, and the rectangle viewport_fit
    // must give.
    const char* name;
    uint16_t w, h;
    float aspect;
    ViewportRect expected;
};

// When the aspect is below 16/9, the height shrinks to h * aspect / (16/9). When it is above, the
// width shrinks to w * (16/9) / aspect. The bar is then halved toward zero. For 1280x1024 at 4/3
// the height is 1024 * 0.75 = 768, so y = 256 / 2 = 128. For 1024x768 at 1.6 the height is 691.2,
// cut to 691, so y = 77 / 2 = 38.
const FitCase FIT_CASES[] = {
    {"desktop 16:9", 1920, 1080, 1920.0f / 1080.0f, {0, 0, 1920, 1080}},
    {"4:3 display letter-boxed", 1280, 1024, 4.0f / 3.0f, {0, 128, 1280, 768}},
    {"16:10 display letter-boxed", 1920, 1200, 1.6f, {0, 60, 1920, 1080}},
    {"odd bar splits toward zero", 1024, 768, 1.6f, {0, 38, 1024, 691}},
    {"ultra-wide pillar-boxed", 2560, 1080, 2.3703704f, {320, 0, 1920, 1080}},
    {"float 16:9 fills non-square pixels", 640, 480, 1.7777778f, {0, 0, 640, 480}},
    // The float just below 16/9 takes the letter-box branch and truncates.
    {"just below 16:9", 1920, 1080, 1.7777776f, {0, 0, 1920, 1079}},
    {"wide aspect on odd width", 1001, 500, 3.5555556f, {250, 0, 500, 500}},
};

TEST(ViewportFit, BoxesTheAspectInsideTheWindowAndSplitsOddBarsTowardZero) {
    for (const FitCase& c : FIT_CASES) {
        // Starting at 9s makes any field viewport_fit leaves unwritten show up as wrong.
        ViewportRect rect{9, 9, 9, 9};
        viewport_fit(c.w, c.h, &rect, c.aspect);
        EXPECT_EQ(rect.x, c.expected.x) << c.name;
        EXPECT_EQ(rect.y, c.expected.y) << c.name;
        EXPECT_EQ(rect.width, c.expected.width) << c.name;
        EXPECT_EQ(rect.height, c.expected.height) << c.name;
    }
}

// ---- capability_report -----------------------------------------------------

constexpr uint8_t ALL_OPTIONS = PLAYER_SHADERS | PLAYER_FULLSCREEN | PLAYER_ANTIALIAS |
                                PLAYER_MUSIC | PLAYER_VBO;
// This is every option except shaders, so the report ends with the texture-unit line instead of
// the GLSL one.
constexpr uint8_t FIXED_FUNCTION = ALL_OPTIONS & ~PLAYER_SHADERS;

// A modern driver with every extension.
constexpr ProbedFacts FULL_DRIVER = {true, true, true, true, true, true, true, true, 8, false};

// This line opens and closes each report.
const char* const SEP = REPORT_SEPARATOR;
// No driver offers this OpenGL version: its context is always refused.
constexpr int IMPOSSIBLE_GL_MAJOR = 99;
// This line replaces the PBO line when the extension is present but OpenGL 2.1 is not and
// PLAYER_FORCE_PBO is unset; the pbo capability is then 0.
const char* const PBO_SLOW =
    "PBO support detected, but it may be slow (opengl version is lower than 2.1), so i disable "
    "it. Use -forcepbo to enable it.";

// Each case holds a driver's probed facts and the player flags, the exact lines the report must
// print, and the capabilities it must return.
struct ReportCase {
    const char* name;
    ProbedFacts facts;
    uint8_t flags;
    std::vector<std::string> lines;
    RenderCaps caps;   // vbo, pbo, npot, units, nv, ati, fbo
};

// Edits a copy, so FULL_DRIVER stays as declared and each case changes only what it names;
// capture-less lambdas convert to the function pointer.
ProbedFacts with(ProbedFacts facts, void (*edit)(ProbedFacts&)) {
    edit(facts);
    return facts;
}

// Without PLAYER_VBO the VBO line is left out, not printed as missing. PLAYER_FORCE_PBO turns PBO
// on under OpenGL 2.0, but not without the extension. Eight units are reported as 4, and when both
// combiners are present the NV one is chosen. The WebGL 2 facts print the shader line even with
// FIXED_FUNCTION.
std::vector<ReportCase> report_cases() {
    return {
        {"full driver, shaders", FULL_DRIVER, ALL_OPTIONS,
         {SEP, "VBO support detected.", "PBO support detected.", "NPOT texture support detected.",
          "EXT_framebuffer_object support detected.", "Using GLSL shaders.", SEP},
         {1, 1, 1, 4, 0, 0, 1}},
        {"buffer objects switched off: no line at all", FULL_DRIVER, ALL_OPTIONS & ~PLAYER_VBO,
         {SEP, "PBO support detected.", "NPOT texture support detected.",
          "EXT_framebuffer_object support detected.", "Using GLSL shaders.", SEP},
         {0, 1, 1, 4, 0, 0, 1}},
        {"no VBO extension",
         with(FULL_DRIVER, [](ProbedFacts& f) { f.arb_vertex_buffer_object = false; }), ALL_OPTIONS,
         {SEP, "No VBO support.", "PBO support detected.", "NPOT texture support detected.",
          "EXT_framebuffer_object support detected.", "Using GLSL shaders.", SEP},
         {0, 1, 1, 4, 0, 0, 1}},
        {"PBO on OpenGL 2.0", with(FULL_DRIVER, [](ProbedFacts& f) { f.gl_2_1 = false; }),
         ALL_OPTIONS,
         {SEP, "VBO support detected.", PBO_SLOW, "NPOT texture support detected.",
          "EXT_framebuffer_object support detected.", "Using GLSL shaders.", SEP},
         {1, 0, 1, 4, 0, 0, 1}},
        {"PBO on OpenGL 2.0 forced", with(FULL_DRIVER, [](ProbedFacts& f) { f.gl_2_1 = false; }),
         ALL_OPTIONS | PLAYER_FORCE_PBO,
         {SEP, "VBO support detected.", "PBO support detected.", "NPOT texture support detected.",
          "EXT_framebuffer_object support detected.", "Using GLSL shaders.", SEP},
         {1, 1, 1, 4, 0, 0, 1}},
        {"no PBO extension, forced anyway",
         with(FULL_DRIVER, [](ProbedFacts& f) { f.arb_pixel_buffer_object = false; }),
         ALL_OPTIONS | PLAYER_FORCE_PBO,
         {SEP, "VBO support detected.", "No PBO support.", "NPOT texture support detected.",
          "EXT_framebuffer_object support detected.", "Using GLSL shaders.", SEP},
         {1, 0, 1, 4, 0, 0, 1}},
        {"fixed function, NV and ATI, 8 units", FULL_DRIVER, FIXED_FUNCTION,
         {SEP, "VBO support detected.", "PBO support detected.", "NPOT texture support detected.",
          "EXT_framebuffer_object support detected.",
          "Using 4 texture units + NV_texture_env_combine4.", SEP},
         {1, 1, 1, 4, 1, 0, 1}},
        {"fixed function, ATI only, 2 units",
         with(FULL_DRIVER,
              [](ProbedFacts& f) {
                  // Without the NV combiner the ATI one is used, and the driver's 2 units are
                  // reported as they are.
                  f.nv_texture_env_combine4 = false;
                  f.max_texture_units = 2;
              }),
         FIXED_FUNCTION,
         {SEP, "VBO support detected.", "PBO support detected.", "NPOT texture support detected.",
          "EXT_framebuffer_object support detected.",
          "Using 2 texture units + ATI_texture_env_combine3.", SEP},
         {1, 1, 1, 2, 0, 1, 1}},
        {"old driver: nothing but 3 units",
         {false, false, false, false, false, false, false, false, 3, false}, FIXED_FUNCTION,
         {SEP, "No VBO support.", "No PBO support.", "No NPOT texture support.",
          "No EXT_framebuffer_object support.", "Using 3 texture units", SEP},
         {0, 0, 0, 3, 0, 0, 0}},
        {"shaders on a driver with only combiners",
         {false, false, false, false, false, false, true, true, 4, false}, ALL_OPTIONS,
         {SEP, "No VBO support.", "No PBO support.", "No NPOT texture support.",
          "No EXT_framebuffer_object support.", "Using GLSL shaders.", SEP},
         {0, 0, 0, 4, 0, 0, 0}},
        // The browser build draws with shaders whatever the flags say.
        {"WebGL 2", WEBGL2_FACTS, FIXED_FUNCTION,
         {SEP, "VBO support detected.", "No PBO support.", "NPOT texture support detected.",
          "EXT_framebuffer_object support detected.",
          "Using GLSL shaders (WebGL 2: the only renderer of this build).", SEP},
         {1, 0, 1, 4, 0, 0, 1}},
    };
}

// Each case's report is built from its facts and flags, then compared line by line and capability
// by capability.
TEST(CapabilityReport, DriverTable) {
    for (const ReportCase& c : report_cases()) {
        const CapabilityReport report = capability_report(&c.facts, c.flags);
        EXPECT_EQ(report.lines, c.lines) << c.name;
        // The report is framed by two lines of 74 equals signs.
        ASSERT_GE(report.lines.size(), 2u) << c.name;
        EXPECT_EQ(report.lines.front(), std::string(74, '=')) << c.name;
        EXPECT_EQ(report.lines.back(), std::string(74, '=')) << c.name;
        EXPECT_EQ(report.caps.vbo, c.caps.vbo) << c.name;
        EXPECT_EQ(report.caps.pbo, c.caps.pbo) << c.name;
        EXPECT_EQ(report.caps.npot, c.caps.npot) << c.name;
        EXPECT_EQ(report.caps.texture_units, c.caps.texture_units) << c.name;
        EXPECT_EQ(report.caps.nv_combine4, c.caps.nv_combine4) << c.name;
        EXPECT_EQ(report.caps.ati_combine3, c.caps.ati_combine3) << c.name;
        EXPECT_EQ(report.caps.fbo, c.caps.fbo) << c.name;
    }
}

// ---- buffer entry points --------------------------------------------------

TEST(BufferRouting, CoreNamesCallTheArbForms) {
    // The test needs the shared context; failing here ends it before any GLEW pointer is changed.
    ASSERT_TRUE(test_gl_context());
    // The core entry points are saved and restored at the end, so later tests in the same process
    // see them unchanged.
    const auto gen = __glewGenBuffers;
    const auto bind = __glewBindBuffer;
    const auto data = __glewBufferData;
    const auto del = __glewDeleteBuffers;
    // Nulling them first means the checks below pass only if route_arb_buffer_functions wrote each
    // pointer.
    __glewGenBuffers = nullptr;
    __glewBindBuffer = nullptr;
    __glewBufferData = nullptr;
    __glewDeleteBuffers = nullptr;
    route_arb_buffer_functions();
    EXPECT_EQ(reinterpret_cast<void*>(__glewGenBuffers), reinterpret_cast<void*>(__glewGenBuffersARB));
    EXPECT_EQ(reinterpret_cast<void*>(__glewBindBuffer), reinterpret_cast<void*>(__glewBindBufferARB));
    EXPECT_EQ(reinterpret_cast<void*>(__glewBufferData), reinterpret_cast<void*>(__glewBufferDataARB));
    EXPECT_EQ(reinterpret_cast<void*>(__glewDeleteBuffers),
              reinterpret_cast<void*>(__glewDeleteBuffersARB));

    // Buffer code written against the core names works through the ARB forms.
    GLuint buffer = 0;
    // These core-named calls now go through the ARB pointers.
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    const float vertices[3] = {1, 2, 3};
    glBufferData(GL_ARRAY_BUFFER, sizeof vertices, vertices, GL_STATIC_DRAW);
    GLint size = 0;
    // Querying through the ARB name reads back sizeof vertices, which shows the buffer was made,
    // bound and filled through the routed calls.
    glGetBufferParameterivARB(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
    EXPECT_EQ(size, static_cast<GLint>(sizeof vertices));
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDeleteBuffers(1, &buffer);

    // The pointers are restored even if an EXPECT above failed, because EXPECT does not end the
    // test.
    __glewGenBuffers = gen;
    __glewBindBuffer = bind;
    __glewBufferData = data;
    __glewDeleteBuffers = del;
}

// ---- video_start -----------------------------------------------------------

// Runs video_start windowed on the test display and releases its window and
// context again by hand (video_shutdown would quit SDL under the shared test
// context).
struct StartedVideo {
    // Holds the return code, the captured stdout, the settings after video_start, the capabilities
    // it wrote, and the window's size and title.
    int result;
    std::string log;
    PlayerSettings settings;
    RenderCaps caps;
    int window_w, window_h;
    std::string title;
};

// Sets desktop_size, runs video_start and records what it did. It then puts back the desktop size,
// zero multisampling and the shared context for the next test.
StartedVideo start_video(PlayerSettings settings, DesktopSize desktop) {
    // Returned zeroed when the shared context cannot be made.
    StartedVideo run{};
    if (!test_gl_context()) return run;
    desktop_size = desktop;
    // 0xAB in every byte makes any capability video_start leaves unwritten fail the byte
    // comparison against the report.
    memset(&run.caps, 0xAB, sizeof run.caps);
    testing::internal::CaptureStdout();
    run.result = video_start(&settings, &run.caps);
    fflush(stdout);
    run.log = testing::internal::GetCapturedStdout();
    run.settings = settings;
    if (video_window) {
        SDL_GetWindowSize(video_window, &run.window_w, &run.window_h);
        run.title = SDL_GetWindowTitle(video_window);
    }
    // The globals are nulled after their objects are destroyed, so nothing later uses them.
    if (video_context) SDL_GL_DeleteContext(video_context);
    video_context = nullptr;
    if (video_window) SDL_DestroyWindow(video_window);
    video_window = nullptr;
    desktop_size = DESKTOP_SIZE_DEFAULT;
    // Multisampling is set back to zero so the next context is made without it, whatever
    // video_start asked for.
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 0);
    // Makes the shared context current again now that video_start's context is gone.
    test_gl_context();
    return run;
}

// Builds the report from the shared context's own probe, one line per newline, which is exactly
// what a successful video_start must print.
std::string expected_log(uint8_t flags) {
    EXPECT_TRUE(test_gl_context());
    const ProbedFacts facts = probe_current_context();
    std::string text;
    for (const std::string& line : capability_report(&facts, flags).lines) text += line + "\n";
    return text;
}

// Zero width and height take the 320x200 desktop, and a zero aspect becomes 320 / 200 = 1.6.
TEST(VideoStart, DesktopSizeAndAutomaticAspect) {
    const uint8_t flags = PLAYER_SHADERS | PLAYER_VBO;
    StartedVideo run = start_video(PlayerSettings{0, 0, 0.0f, flags}, DesktopSize{320, 200});
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(run.settings.width, 320u);
    EXPECT_EQ(run.settings.height, 200u);
    EXPECT_EQ(run.settings.aspect, 1.6f);
    EXPECT_EQ(run.window_w, 320);
    EXPECT_EQ(run.window_h, 200);
    EXPECT_EQ(run.title, "Tavilon Engine v1.6");
    EXPECT_EQ(run.log, expected_log(flags));
    const ProbedFacts facts = probe_current_context();
    const RenderCaps want = capability_report(&facts, flags).caps;
    // The caps are compared byte for byte, so any field left at 0xAB fails.
    EXPECT_EQ(memcmp(&run.caps, &want, sizeof want), 0);
}

TEST(VideoStart, GivenSizeAndAspectAreKept) {
    const uint8_t flags = PLAYER_ANTIALIAS;
    StartedVideo run = start_video(PlayerSettings{300, 150, 0.0f, flags}, DesktopSize{320, 200});
    EXPECT_EQ(run.result, 0);
    // The aspect is only filled in when the desktop size is taken.
    EXPECT_EQ(run.settings.width, 300u);
    EXPECT_EQ(run.settings.height, 150u);
    EXPECT_EQ(run.settings.aspect, 0.0f);
    EXPECT_EQ(run.window_w, 300);
    EXPECT_EQ(run.window_h, 150);
    // Multisampling is accepted here, so the report comes alone.
    EXPECT_EQ(run.log, expected_log(flags));

    // A zero width still takes the desktop's 320, but a given aspect of 1.25 is kept.
    StartedVideo preset = start_video(PlayerSettings{0, 200, 1.25f, 0}, DesktopSize{320, 200});
    EXPECT_EQ(preset.settings.width, 320u);
    EXPECT_EQ(preset.settings.aspect, 1.25f);
}

// A window without a context (a driver that refuses the context, or a
// browser without WebGL 2) is reported and ends the start; nothing is drawn
// into the missing context.
TEST(VideoStart, ContextThatCannotBeMadeIsReported) {
    ASSERT_TRUE(test_gl_context());   // the shared context first, with the usual version
    int major = 0;
    // The current major version is saved so it can be set back right after the refused start.
    SDL_GL_GetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, &major);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, IMPOSSIBLE_GL_MAJOR);
    StartedVideo run = start_video(PlayerSettings{200, 100, 0.0f, PLAYER_SHADERS}, DesktopSize{320, 200});
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, major);
    test_gl_context();
    // The start returns 1, and its log opens with the error and SDL's reason in parentheses, with
    // no report after it.
    EXPECT_EQ(run.result, 1);
    EXPECT_EQ(run.log.rfind("Error: failed to create opengl context (", 0), 0u) << run.log;
    EXPECT_NE(run.log.find("), please install OpenGL driver.\n"), std::string::npos) << run.log;
    EXPECT_EQ(run.log.find("==="), std::string::npos) << "no capability report without a context";
    // video_start leaves no context behind.
    EXPECT_EQ(video_context, nullptr);
}

}  // namespace
