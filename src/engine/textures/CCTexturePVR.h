// CCPVRTexture: a PVR file (version-2 header, PVRTC 2 or 4 bits per pixel,
// with its mip levels) read and uploaded as one GL texture. CCTexture2D takes
// its name over (setRetainName) so that the name outlives this object.
//
// The header is parsed and validated by cg::parsePVR: files shorter than
// their header and mip levels say, other tags or pixel types are refused.
#pragma once

#include <GLES/gl.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"

class CCPVRTexture : public ns::Object {
public:
    CCPVRTexture() = default;

    // False (nil) for a missing or invalid file, or when the upload fails.
    bool initWithContentsOfFile(const std::string& path);
    bool init(const std::string& path) { return initWithContentsOfFile(path); }
    // Only "file://" URLs; any other URL fails.
    bool initWithContentsOfURL(const std::string& url);
    static CCPVRTexture* pvrTextureWithContentsOfFile(const std::string& path);
    static CCPVRTexture* pvrTextureWithContentsOfURL(const std::string& url);

    // Cuts the file's bytes into mip levels; false for a file that is refused.
    bool unpackPVRData(std::span<const std::uint8_t> bytes);
    // Uploads the levels (a current GL context is needed). On a GL error logs
    // "Error uploading compressed texture level: %d. glError: 0x%04X" and
    // returns false.
    bool createGLTexture();

    GLuint name() const { return name_; }
    unsigned width() const { return width_; }
    unsigned height() const { return height_; }
    GLenum internalFormat() const { return internalFormat_; }
    bool hasAlpha() const { return hasAlpha_; }
    bool retainName() const { return retainName_; }
    void setRetainName(bool retain) { retainName_ = retain; }
    // The levels still waiting for upload (level 0 first).
    const std::vector<std::vector<std::uint8_t>>& imageData() const { return imageData_; }

protected:
    ~CCPVRTexture() override;

private:
    std::vector<std::vector<std::uint8_t>> imageData_;
    GLuint name_ = 0;
    unsigned width_ = 0, height_ = 0;
    GLenum internalFormat_ = 0x8C02;
    bool hasAlpha_ = false;
    bool retainName_ = false;
};
