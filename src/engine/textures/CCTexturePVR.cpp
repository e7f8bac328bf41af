#include "engine/textures/CCTexturePVR.h"

#include <fstream>
#include <iterator>

#include "platform/coregraphics/PVR.h"
#include "platform/foundation/Log.h"

namespace {

bool readWholeFile(const std::string& path, std::vector<std::uint8_t>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // A file that opens but fails partway through reading returns false. An empty file returns
    // true with no bytes, and parsePVR decides on it.
    return !in.bad();
}

}  // namespace

CCPVRTexture::~CCPVRTexture() {
    if (name_ != 0 && !retainName_) glDeleteTextures(1, &name_);
}

bool CCPVRTexture::initWithContentsOfFile(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    if (!readWholeFile(path, bytes)) return false;
    return unpackPVRData(bytes) && createGLTexture();
}

bool CCPVRTexture::initWithContentsOfURL(const std::string& url) {
    static constexpr std::string_view kScheme = "file://";
    if (url.compare(0, kScheme.size(), kScheme) != 0) return false;
    return initWithContentsOfFile(url.substr(kScheme.size()));
}

CCPVRTexture* CCPVRTexture::pvrTextureWithContentsOfFile(const std::string& path) {
    return ns::create<CCPVRTexture>(path);
}

CCPVRTexture* CCPVRTexture::pvrTextureWithContentsOfURL(const std::string& url) {
    return ns::createWith<CCPVRTexture>([&](CCPVRTexture* t) { return t->initWithContentsOfURL(url); });
}

bool CCPVRTexture::unpackPVRData(std::span<const std::uint8_t> bytes) {
    // parsePVR refuses a wrong tag or pixel type and a file shorter than
    // its header and levels say, before anything is cut.
    std::optional<cg::PVRFile> file = cg::parsePVR(bytes);
    if (!file) return false;
    // Levels from an earlier unpack are dropped, so imageData_ holds only this file's levels.
    imageData_.clear();
    internalFormat_ = file->pixelType == cg::kPVRTypePVRTC4 ? 0x8C02 : 0x8C03;
    width_ = file->width;
    height_ = file->height;
    hasAlpha_ = file->hasAlpha;
    for (const cg::PVRLevel& level : file->levels)
        imageData_.emplace_back(bytes.begin() + std::ptrdiff_t(level.offset),
                                bytes.begin() + std::ptrdiff_t(level.offset + level.size));
    return true;
}

bool CCPVRTexture::createGLTexture() {
    // With no levels waiting, no name is made or bound, and the call returns true with name_
    // unchanged.
    if (!imageData_.empty()) {
        // A second upload frees the earlier name first, so the object holds at most one.
        if (name_ != 0) glDeleteTextures(1, &name_);
        glGenTextures(1, &name_);
        glBindTexture(GL_TEXTURE_2D, name_);
    }
    GLsizei w = GLsizei(width_), h = GLsizei(height_);
    for (std::size_t i = 0; i < imageData_.size(); ++i) {
        const std::vector<std::uint8_t>& level = imageData_[i];
        glCompressedTexImage2D(GL_TEXTURE_2D, GLint(i), internalFormat_, w, h, 0, GLsizei(level.size()), level.data());
        GLenum err = glGetError();
        if (err != GL_NO_ERROR) {
            ns::Log("Error uploading compressed texture level: %d. glError: 0x%04X", int(i), unsigned(err));
            return false;
        }
        // Each level halves both sides, with a floor of 1. For example, 64 x 16 goes to 32 x 8, 16
        // x 4, 8 x 2, 4 x 1, 2 x 1, then 1 x 1.
        w = w / 2 > 0 ? w / 2 : 1;
        h = h / 2 > 0 ? h / 2 : 1;
    }
    imageData_.clear();
    return true;
}
