// Layout files: the interface files the screens are built from.
//
// A layout is an XML file "<name>.layout" in the main bundle (made from
// assets/layouts). Its root element <layout> holds the top-level objects in
// order; every element is an object of a class registered by name (the
// platform's views are registered; screens register theirs), with its
// properties as attributes and its subviews as child elements:
//
//   <layout owner="MainMenuViewController">
//     <UIView outlet="view" frame="0 0 1024 768" backgroundColor="black">
//       <UIImageView frame="0 0 1024 768" image="menu-bg.png"/>
//       <UIButton type="custom" frame="100 200 120 80" tag="0" outlet="airport0Button" action="play:">
//         <state name="normal" image="play1.png" title="Harbor" titleColor="white"/>
//         <state name="highlighted" image="play1-dn.png"/>
//       </UIButton>
//       <UILabel frame="10 740 200 20" font="System 14" textColor="#ffffff" outlet="versionLabel"/>
//     </UIView>
//   </layout>
//
// Binding (through the owner's NibBindings table, see UINibOwner.h):
//   outlet="name"           this object goes into the owner's outlet "name";
//   action="name"           a control sends the owner's action "name" on
//                           touch-up-inside (event="..." names other events:
//                           touchDown, touchUpInside, touchUpOutside,
//                           valueChanged, editingChanged, editingDidEnd, ...);
//   id="x" and <outlet name="rankLabel" object="x"/> inside an element: the
//   enclosing object's own outlet "rankLabel" gets object x (a cell's labels);
//   <action name="..." target="x" event="..."/> inside a control: an action of
//   object x (the owner when target is missing).
// The owner attribute of <layout> names the class a layout expects as its
// owner (checked when given; the all-layouts test makes one by it).
//
// Errors: a file that is missing, not well-formed or not a layout, an
// unknown class, attribute, outlet, action or image, a value that does not
// parse, an outlet given an object of the wrong class: each throws
// LayoutError whose text names the file and the line ("Play.layout:12:
// unknown outlet 'foo' of PlayViewController"). Nothing is half-bound
// silently.
#pragma once

#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/coregraphics/CGGeometry.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Ref.h"
#include "platform/uikit/UIFont.h"
#include "platform/uikit/UIKitTypes.h"
#include "platform/uikit/UINibOwner.h"

namespace ns {
class Bundle;
}

namespace uikit {

class UIImage;

class LayoutError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One element of a layout file.
struct LayoutElement {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;  // in file order
    std::vector<LayoutElement> children;
    int line = 0;

    const std::string* attribute(const std::string& key) const;
};

// Classes by name: views and controllers that layouts (and the application
// loop, for the delegate) create. make() gives an owned (+1) object made
// with its init().
class ClassRegistry {
public:
    using Factory = std::function<ns::Object*()>;
    using KindTest = std::function<bool(const ns::Object*)>;
    template <class T> static void registerClass(const std::string& name) {
        registerFactory(name, [] { return static_cast<ns::Object*>(ns::make<T>()); },
                        [](const ns::Object* o) { return dynamic_cast<const T*>(o) != nullptr; });
    }
    static void registerFactory(const std::string& name, Factory factory, KindTest isKind = {});
    static bool isRegistered(const std::string& name);
    // Whether the object is of the class registered under `name` (or derives
    // from it); false for unknown names.
    static bool isKindOf(const ns::Object* object, const std::string& name);
    // Null for an unknown name.
    static ns::Object* make(const std::string& name);
    // The platform's own classes (done on first use of the registry).
    static void registerPlatformClasses();
};

// What an object's attribute handlers get: value parsers that report a bad
// value with the file and line.
class LayoutContext {
public:
    LayoutContext(std::string file, ns::Bundle* bundle) : file_(std::move(file)), bundle_(bundle) {}

    [[noreturn]] void fail(const std::string& message) const;
    // The line reported by fail().
    void setLine(int line) { line_ = line; }
    int line() const { return line_; }
    const std::string& file() const { return file_; }

    float parseFloat(const std::string& value) const;
    int parseInt(const std::string& value) const;
    bool parseBool(const std::string& value) const;
    CGRect parseRect(const std::string& value) const;
    CGPoint parsePoint(const std::string& value) const;
    CGSize parseSize(const std::string& value) const;
    UIColor parseColor(const std::string& value) const;
    UIFont parseFont(const std::string& value) const;
    // "left", "center", "right".
    UITextAlignment parseAlignment(const std::string& value) const;
    UILineBreakMode parseLineBreakMode(const std::string& value) const;
    UIViewContentMode parseContentMode(const std::string& value) const;
    // A number, or mask names joined by '|' (flexibleWidth, flexibleHeight,
    // flexibleLeftMargin, flexibleRightMargin, flexibleTopMargin,
    // flexibleBottomMargin).
    unsigned parseAutoresizing(const std::string& value) const;
    // "normal", "highlighted", "disabled", "selected", joined by '|'.
    unsigned parseControlState(const std::string& value) const;
    // An image of the bundle (imageNamed); a missing one is an error.
    UIImage* image(const std::string& name) const;

private:
    std::string file_;
    ns::Bundle* bundle_;
    int line_ = 0;
};

class UINib {
public:
    // Loads "<name>.layout" from the bundle (the main bundle when null),
    // binds it to `owner` (may be null when the layout binds nothing to an
    // owner) and returns its top-level objects in order, retained by the
    // vector. Throws LayoutError.
    static std::vector<ns::Ref<ns::Object>> loadNibNamed(const std::string& name, ns::Object* owner,
                                                         ns::Bundle* bundle = nullptr);
    // The same from a file path or from the text of a file (`file` names it
    // in errors).
    static std::vector<ns::Ref<ns::Object>> loadFile(const std::string& path, ns::Object* owner,
                                                     ns::Bundle* bundle = nullptr);
    static std::vector<ns::Ref<ns::Object>> loadText(const std::string& text, const std::string& file,
                                                     ns::Object* owner, ns::Bundle* bundle = nullptr);
    // The owner class a layout file names ("" when none), read without
    // building anything. Throws LayoutError for a damaged file.
    static std::string ownerClassOfFile(const std::string& path);
    // The pictures a layout of the bundle names (the values of its "image",
    // "highlightedImage" and "backgroundImage" attributes), in file order
    // without repeats, read without building anything; none for a layout
    // that is missing or damaged (loading it reports that).
    static std::vector<std::string> imageNamesOfLayout(const std::string& name, ns::Bundle* bundle = nullptr);
    // The names of the layouts in the bundle (without ".layout"), sorted.
    static std::vector<std::string> layoutNames(ns::Bundle* bundle = nullptr);
    // Parses a layout's XML into elements (libxml2, no network, no DTD).
    static LayoutElement parse(const std::string& text, const std::string& file);
};

}  // namespace uikit
