// Variables: the "Variable" element handler and the evaluation of a Variable at
// a demo time (loops, segment search, the six segment kinds, the 12-point
// spline). Depends on the handle pools and the XML readers.
#include "demo/variable.h"
#include "demo/demo.h"
#include "storage/pool.h"
#include "storage/xml.h"

#include <cmath>
#include <cstring>

namespace {

constexpr float FALLBACK_VALUE = 1.0f;   // no segments, or an unknown segment kind

// Spline knots: the 12 points plus two lead-in and two run-out knots.
constexpr uint32_t SPLINE_POINTS = 12;
constexpr uint32_t SPLINE_KNOTS = SPLINE_POINTS + 4;
constexpr float SPLINE_FAR_BEFORE = -999999.0f;   // x of the first lead-in knot
constexpr float SPLINE_RUN_OUT = 999999.0f;       // distance of the first run-out knot
constexpr float SPLINE_FAR_AFTER = 9999999.0f;    // x of the last run-out knot
constexpr float SPLINE_MIN_STEP = 1.0f;           // points must advance by this much

// Float to int32 truncation that saturates instead of overflowing, so that
// absurd loop bounds in a document stay defined.
int32_t truncate_saturated(float v) {
    constexpr float INT32_SPAN = 2147483648.0f;
    if (std::isnan(v)) return 0;
    if (v <= -INT32_SPAN) return INT32_MIN;
    if (v >= INT32_SPAN) return INT32_MAX;
    return static_cast<int32_t>(v);
}

// Maps t into the loop range. Bounds are whole hundredths and the arithmetic is
// unsigned 32-bit; a ping-pong loop yields 0..range, without the begin added.
// An empty or inverted range (end <= begin) has no loop to run: time goes on.
uint32_t loop_time(const Variable* v, uint32_t t) {
    if (v->loop_type != LOOP_REPEAT && v->loop_type != LOOP_PING_PONG) return t;
    const int32_t begin = truncate_saturated(v->loop_begin);
    const int32_t end = truncate_saturated(v->loop_end);
    if (end <= begin) return t;
    const uint32_t b = static_cast<uint32_t>(begin);
    const uint32_t e = static_cast<uint32_t>(end);
    if (t <= e) return t;
    const uint32_t range = e - b;
    if (v->loop_type == LOOP_REPEAT) return b + (t - b) % range;
    const uint32_t period = 2u * range;
    if (period == 0) return t;   // a range of exactly 2^31 wraps to nothing
    const uint32_t m = (t - b) % period;
    return m <= range ? m : period - m;
}

}  // namespace

float variable_spline(const float* p, float x) {
    float kx[SPLINE_KNOTS];
    float ky[SPLINE_KNOTS];
    kx[0] = SPLINE_FAR_BEFORE;  ky[0] = p[1];
    kx[1] = p[0] - SPLINE_MIN_STEP;  ky[1] = p[1];
    kx[2] = p[0];  ky[2] = p[1];
    for (uint32_t k = 1; k < SPLINE_POINTS; ++k) {
        const float px = p[2 * k];
        const float py = p[2 * k + 1];
        if (px < kx[k + 1] + SPLINE_MIN_STEP) {
            // A point that does not advance becomes a flat step.
            kx[k + 2] = kx[k + 1] + SPLINE_MIN_STEP;
            ky[k + 2] = ky[k + 1];
        } else {
            kx[k + 2] = px;
            ky[k + 2] = py;
        }
    }
    kx[14] = kx[13] + SPLINE_RUN_OUT;  ky[14] = ky[13];
    kx[15] = SPLINE_FAR_AFTER;  ky[15] = ky[13];

    // Before the lead-in knots and past the run-out there are no neighbours to
    // blend with: the curve holds the first and the last value.
    if (!(x > kx[1])) return ky[1];
    uint32_t a = 2;
    while (a < SPLINE_KNOTS - 1 && x > kx[a]) ++a;
    if (a == SPLINE_KNOTS - 1) return ky[13];

    // The blend runs in double so that the curve meets its knots exactly
    // (at u = 1 the terms cancel to y2 only without float rounding).
    const double x0 = kx[a - 2], y0 = ky[a - 2];
    const double x1 = kx[a - 1], y1 = ky[a - 1];
    const double x2 = kx[a], y2 = ky[a];
    const double x3 = kx[a + 1], y3 = ky[a + 1];
    const double h = x2 - x1;
    const double d = y1 - (y1 - y0) / (x1 - x0) * h;
    const double c = y2 + (y3 - y2) / (x3 - x2) * h;
    const double u = (x - x1) / h;
    return static_cast<float>(0.5 * (2.0 * y1 + (y2 - d) * u + (2.0 * d - 5.0 * y1 + 4.0 * y2 - c) * u * u +
                                      (3.0 * y1 - 3.0 * y2 + c - d) * u * u * u));
}

float variable_evaluate(Variable* v, uint32_t time) {
    if (v->segment_count == 0) return FALLBACK_VALUE;
    if (v->cached_time >= 0 && time == static_cast<uint32_t>(v->cached_time)) return v->cached_value;
    v->cached_time = static_cast<int32_t>(time);

    uint32_t t = loop_time(v, time);

    // A time exactly at a segment's end stays in that segment; past the last
    // segment the last one holds its end value.
    uint32_t i = 0;
    while (t > static_cast<uint32_t>(v->segment_lengths[i])) {
        t -= static_cast<uint32_t>(v->segment_lengths[i]);
        ++i;
        if (i == v->segment_count) {
            --i;
            t = static_cast<uint32_t>(v->segment_lengths[i]);
            break;
        }
    }

    const float x = static_cast<float>(t);
    const float* p = v->segment_params[i];
    float value;
    switch (v->segment_kinds[i]) {
    case SEGMENT_CONSTANT: value = p[0]; break;
    case SEGMENT_LINEAR: value = x * p[0] + p[1]; break;
    case SEGMENT_QUADRATIC: value = (x - p[1]) * (x - p[1]) * p[0] + p[2]; break;
    case SEGMENT_SINE: value = std::sin(x * p[1] - p[2]) * p[0] + p[3]; break;
    case SEGMENT_SPLINE: value = variable_spline(p, x); break;
    case SEGMENT_GROWING_SINE: value = std::sin(x * p[1] - p[2]) * (x * p[0] + p[4]) + p[3]; break;
    default: value = FALLBACK_VALUE; break;
    }
    v->cached_value = value;
    return value;
}

void variable_load(Demo* demo, const XmlNode* element) {
    const uint16_t handle = pool_add(demo->variables);
    Variable* v = pool_get<Variable>(demo->variables, handle);
    if (!v) return;   // pool full
    std::memset(v, 0, sizeof(Variable));
    xml_attr_name32(element, VARIABLE_ATTRIBUTES[VARIABLE_ATTR_NAME].name, v->name);
    v->type = static_cast<uint8_t>(xml_attr_int(element, VARIABLE_ATTRIBUTES[VARIABLE_ATTR_TYPE].name));
    v->loop_type = static_cast<uint8_t>(xml_attr_int(element, VARIABLE_ATTRIBUTES[VARIABLE_ATTR_LOOP_TYPE].name));
    v->loop_begin = xml_attr_float(element, VARIABLE_ATTRIBUTES[VARIABLE_ATTR_LOOP_BEGIN].name);
    v->loop_end = xml_attr_float(element, VARIABLE_ATTRIBUTES[VARIABLE_ATTR_LOOP_END].name);
    v->cached_value = 0.0f;
    v->cached_time = VARIABLE_NOT_EVALUATED;

    for (const XmlNode* segment = element->first_child; segment && v->segment_count < MAX_SEGMENTS;
         segment = segment->next) {
        const uint32_t s = v->segment_count++;
        v->segment_kinds[s] = static_cast<uint8_t>(xml_attr_int(segment, SEGMENT_ATTRIBUTES[SEGMENT_ATTR_TYPE].name));
        v->segment_lengths[s] = xml_attr_int(segment, SEGMENT_ATTRIBUTES[SEGMENT_ATTR_LENGTH].name);
        uint32_t n = 0;
        for (const XmlNode* param = segment->first_child; param && n < MAX_SEGMENT_PARAMS; param = param->next)
            v->segment_params[s][n++] = xml_text_float(param);
    }
}
