// CCConfiguration: the GL capabilities the texture code asks about (read once,
// with the engine's OpenGL ES context current), and the bundle the engine's
// files are loaded from.
#pragma once

#include <string>
#include <string_view>

#include "platform/foundation/Object.h"

namespace ns {
class Bundle;
}

class CCConfiguration : public ns::Object {
public:
    // Use sharedConfiguration(); a second live instance fails the singleton assertion.
    CCConfiguration();
    // Made on first use, which must happen with the GL context current (the
    // view's surface set-up makes sure of it); lives for the process.
    static CCConfiguration* sharedConfiguration();
    bool init();

    int maxTextureSize() const { return maxTextureSize_; }
    int maxModelviewStackDepth() const { return maxModelviewStackDepth_; }
    bool supportsPVRTC() const { return supportsPVRTC_; }
    bool supportsNPOT() const { return supportsNPOT_; }
    bool supportsBGRA8888() const { return supportsBGRA8888_; }
    bool supportsDiscardFramebuffer() const { return supportsDiscardFramebuffer_; }

    // The main bundle unless replaced; not retained.
    ns::Bundle* loadingBundle() const { return loadingBundle_; }
    void setLoadingBundle(ns::Bundle* bundle) { loadingBundle_ = bundle; }

    // Whether `name` is one of the space-separated words of the extension
    // string (whole words only).
    bool checkForGLExtension(std::string_view name) const;
    const std::string& glExtensions() const { return extensions_; }

    // Reads the capabilities from another extension string (tests).
    void readExtensions(std::string extensions);

protected:
    ~CCConfiguration() override;

private:
    ns::Bundle* loadingBundle_ = nullptr;  // not retained
    int maxTextureSize_ = 0;
    int maxModelviewStackDepth_ = 0;
    bool supportsPVRTC_ = false;
    bool supportsNPOT_ = false;
    bool supportsBGRA8888_ = false;
    bool supportsDiscardFramebuffer_ = false;
    std::string extensions_;
};
