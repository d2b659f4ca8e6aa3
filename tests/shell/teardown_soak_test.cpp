// The player must end every time: started and ended many times over while
// another client keeps polling the X server (as window-finding scripts do),
// on a display of its own so that it runs small and fast. A run that has not
// ended 20 s after Escape counts as hung; its threads' stacks are written to
// the test's output when gdb is at hand.
// Depends on: tavdemo, xvfb-run, xdotool, tests/support (package builder,
// temporary folders).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "package_builder.h"
#include "temp_dir.h"

namespace {

constexpr int DEFAULT_RUNS = 100;   // about 3 minutes; TAV_SOAK_RUNS sets another count

// Each run: start the player (launcher picture, then the demo), wait for its
// window while polling, Escape, wait for the end. A poller runs throughout.
constexpr const char* SOAK_SCRIPT = R"SH(
player=$1; runs=$2
( while :; do xdotool search --name "Tavilon" >/dev/null 2>&1; done ) &
poller=$!
hangs=0
i=0
while [ $i -lt $runs ]; do
  i=$((i+1))
  TAVDEMO_AUTOSTART=1 SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy "$player" > out.txt 2> err.txt &
  pid=$!
  n=0
  until [ -n "$(xdotool search --onlyvisible --name "Tavilon Engine v1.6" 2>/dev/null | head -n 1)" ]; do
    kill -0 $pid 2>/dev/null || break
    n=$((n+1)); [ $n -gt 400 ] && break; sleep 0.02
  done
  xdotool keydown Escape
  n=0
  while kill -0 $pid 2>/dev/null; do
    n=$((n+1)); [ $n -gt 1000 ] && break; sleep 0.02
    [ $((n % 25)) -eq 0 ] && xdotool keyup Escape keydown Escape
  done
  xdotool keyup Escape
  if kill -0 $pid 2>/dev/null; then
    hangs=$((hangs+1))
    echo "run $i hung"
    command -v gdb >/dev/null && gdb -p $pid -batch -ex "thread apply all bt" 2>&1 | grep '^#\|^Thread'
    kill -9 $pid
  fi
  wait $pid
  status=$?
  [ $status -ne 0 ] && [ $status -ne 137 ] && { echo "run $i status $status"; cat err.txt; }
done
kill $poller
echo "runs $runs hangs $hangs"
)SH";

}  // namespace

TEST(TavdemoTeardown, EndsEveryTimeWhileTheDisplayIsPolled) {
    TempDir dir;
    // A minute of an empty scene: every run ends by Escape.
    const std::string document =
        "<demo enable_texture_combiners=\"1\" title=\"soak\"><Things><Scene name=\"empty\"/><Track1>"
        "<c id=\"1\" space_before=\"0\" length=\"6000\" offset=\"0\" type=\"0\" clearcolor=\"0\""
        " clearcolorbuffer=\"1\" clearzbuffer=\"1\" allowfreemove=\"0\">"
        "<v type=\"static\" value=\"0\"/><v type=\"static\" value=\"0\"/><v type=\"static\" value=\"5\"/>"
        "<v type=\"static\" value=\"0\"/><v type=\"static\" value=\"0\"/><v type=\"static\" value=\"0\"/>"
        "<v type=\"static\" value=\"60\"/><v type=\"static\" value=\"100\"/><v type=\"static\" value=\"1.77\"/>"
        "</c></Track1></Things></demo>";
    const std::vector<uint8_t> package = test_document_package(document);
    std::ofstream(dir.file("soak.dpk"), std::ios::binary)
        .write(reinterpret_cast<const char*>(package.data()), static_cast<std::streamsize>(package.size()));
    std::ofstream(dir.file("soak.sh")) << SOAK_SCRIPT;

    int runs = DEFAULT_RUNS;
    if (const char* text = std::getenv("TAV_SOAK_RUNS")) runs = std::atoi(text);
    std::string output;
    run_command("cd '" + dir.path.string() + "' && xvfb-run -a -s '-screen 0 320x240x24 -noreset' sh soak.sh " +
                    TAV_TAVDEMO_PATH + " " + std::to_string(runs),
                &output, true);
    EXPECT_NE(output.find("runs " + std::to_string(runs) + " hangs 0\n"), std::string::npos) << output;
    EXPECT_EQ(output.find("status"), std::string::npos) << output;
}
