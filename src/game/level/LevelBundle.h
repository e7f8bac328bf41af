#pragma once

#include "platform/bundle/Bundle.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Ref.h"

#include <string>

// One level's resource bundle ("<name>.bundle" in the application's
// resources) and its name:
//
//   "airport" xml       the airport file                 airportPath()
//   "bg" png            day background on large screens,  backgroundImagePath(),
//                       the preview picture everywhere    playScreenImage()
//   "iPhone_bg" png     day background on phone screens   backgroundImagePath()
//   "night" png         night background, large screens   nightImagePath()
//   "iPhone_night" png  night background, phone screens   nightImagePath()
//   "icon" png          optional icon                     iconImagePath()
//
// Paths of missing resources are empty strings. Immutable once made.
class LevelBundle : public ns::Object {
public:
    // Autoreleased bundles made with the matching initialiser.
    static LevelBundle* bundleWithName(std::string const& name);
    static LevelBundle* bundleWithPath(std::string const& path);

    LevelBundle() = default;

    // The application resource "<name>.bundle"; when there is none every
    // path is empty (the builder then reports the level as failed).
    bool initWithName(std::string const& name);
    // The bundle folder at `path`, named by its last component without the
    // extension, and of a name with "-" only the part after the first "-"
    // ("03-Harbor.bundle" is "Harbor").
    bool initWithPath(std::string const& path);

    std::string const& name() const { return name_; }
    // The underlying bundle, or null when the folder does not exist.
    ns::Bundle* bundle() const { return bundle_.get(); }

    std::string airportPath() const;
    std::string backgroundImagePath() const;
    std::string nightImagePath() const;
    std::string playScreenImage() const;
    // The icon, or the background of the current screen kind without one.
    std::string iconImagePath() const;
    std::string pathForResource(std::string const& name, std::string const& type) const;

    // Whether the device shows the phone-sized layout: a 480-point-wide
    // screen, at scale 1 or 2.
    static bool isPhoneSizedScreen();

    std::string description() const override;

private:
    ~LevelBundle() override = default;

    ns::Ref<ns::Bundle> bundle_;
    std::string name_;
};
