// Pictures read back for tests (see rgb.h).
#include "rgb.h"

#include <stb_image.h>

RgbImage read_png_rgb(const std::filesystem::path& path) {
    RgbImage image;
    int channels = 0;
    // The final argument asks stb_image for three channels whatever the file holds; `channels`
    // receives the file's own count.
    uint8_t* data = stbi_load(path.c_str(), &image.width, &image.height, &channels, 3);
    if (!data) return RgbImage{};
    image.rgb.assign(data, data + size_t(image.width) * size_t(image.height) * 3);
    stbi_image_free(data);
    return image;
}
