// The choices of one run: made by the launcher, completed by video start-up.
#pragma once
#include <cstdint>

constexpr uint8_t PLAYER_SHADERS = 0x01;
constexpr uint8_t PLAYER_FULLSCREEN = 0x02;
constexpr uint8_t PLAYER_ANTIALIAS = 0x04;
constexpr uint8_t PLAYER_MUSIC = 0x08;
constexpr uint8_t PLAYER_VBO = 0x10;
constexpr uint8_t PLAYER_FORCE_PBO = 0x20;

struct PlayerSettings {
    uint32_t width;   // 0 = desktop size
    uint32_t height;  // 0 = desktop size
    float aspect;     // below 0.001: width / height
    uint8_t flags;
};
