// Generated meshes as elements: the "Genmesh" handler and the per-draw update
// that evaluates the parameter Variables and hands the numbers to gen/meshgen.
// Depends on: demo/genmesh.h, demo/variable.h (parameter values),
// storage/pool.h, storage/xml.h.
#include "demo/genmesh.h"

#include <cstdlib>
#include <cstring>

#include "demo/demo.h"
#include "demo/variable.h"
#include "storage/pool.h"
#include "storage/xml.h"

namespace {

// Largest float magnitude that still truncates into uint32.
constexpr float UINT32_LIMIT = 4294967296.0f;

// The time parameters are read at: the draw time through a float, as the
// clock is handled elsewhere, truncated back.
uint32_t evaluation_time(uint32_t time) {
    const float as_float = static_cast<float>(time);
    if (as_float >= UINT32_LIMIT) return UINT32_MAX;
    return static_cast<uint32_t>(as_float);
}

uint32_t param_count(uint8_t kind) {
    switch (kind) {
    case GENMESH_ROSE_FAN: return 2;
    case GENMESH_CONE_FAN: return 3;
    case GENMESH_CYLINDER_PIPE: return 4;
    default: return 1;
    }
}

}  // namespace

void genmesh_load(Demo* demo, const XmlNode* element) {
    if (!demo || !demo->genmeshes || !element) return;
    const uint16_t handle = pool_add(demo->genmeshes);
    if (handle == 0) return;
    Genmesh* genmesh = pool_get<Genmesh>(demo->genmeshes, handle);
    std::memset(genmesh, 0, sizeof(Genmesh));
    xml_attr_name32(element, GENMESH_ATTRIBUTES[GENMESH_ATTR_NAME].name, genmesh->name);
    genmesh->kind = static_cast<uint8_t>(xml_attr_int(element, GENMESH_ATTRIBUTES[GENMESH_ATTR_TYPE].name));
    genmesh_create(genmesh->kind, &genmesh->state, &genmesh->mesh);
    std::memcpy(genmesh->mesh.name, genmesh->name, GENMESH_NAME_SIZE);
    uint32_t count = 0;
    for (const XmlNode* child = element->first_child; child && count < GENMESH_MAX_PARAMS; child = child->next) {
        if (!child->name || std::strcmp(child->name, GENMESH_CHILDREN[0].name) != 0) break;
        genmesh->params[count++] = static_cast<uint16_t>(xml_text_int(child));
    }
}

void genmesh_generate(Genmesh* genmesh, const float params[GENMESH_UPDATE_PARAMS]) {
    genmesh_state_generate(genmesh->kind, &genmesh->state, &genmesh->mesh, params);
}

Mesh* genmesh_update(uint32_t handle, const HandlePool* genmeshes, const HandlePool* variables, uint32_t time) {
    if (!genmeshes) return nullptr;
    Genmesh* genmesh = pool_get<Genmesh>(genmeshes, handle);
    if (!genmesh) return nullptr;
    if (genmesh->kind >= GENMESH_KIND_COUNT) return &genmesh->mesh;
    const uint32_t at = evaluation_time(time);
    float params[GENMESH_UPDATE_PARAMS] = {};
    const uint32_t count = param_count(genmesh->kind);
    for (uint32_t i = 0; i < count; ++i) {
        Variable* variable = variables ? pool_get<Variable>(variables, genmesh->params[i]) : nullptr;
        params[i] = variable ? variable_evaluate(variable, at) : 0.0f;
    }
    genmesh_generate(genmesh, params);
    return &genmesh->mesh;
}

void genmesh_release(Genmesh* genmesh) {
    if (!genmesh) return;
    genmesh_state_release(genmesh->kind, &genmesh->state, &genmesh->mesh);
}
