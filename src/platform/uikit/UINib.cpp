/*
 * Turns the XML of a <layout> file into objects. A registry maps class names to factories and kind
 * tests and fills in the platform's view classes the first time it is consulted. parse reads the
 * text with libxml2 into a LayoutElement tree, refusing document type declarations, entity
 * references and non-blank text; LayoutContext turns attribute values into numbers, rectangles,
 * colours, masks and so on, and reports every failure as a LayoutError of the form "file:line:
 * message". Loader builds each element and its children, records ids, outlets and actions as
 * bindings, and only once the whole tree exists resolves them against NibBindings tables, then
 * wakes each made view and finally the owner.
 */
#include "platform/uikit/UINib.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "platform/bundle/Bundle.h"
#include "platform/uikit/UIActivityIndicatorView.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIControl.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIScrollView.h"
#include "platform/uikit/UITableView.h"
#include "platform/uikit/UITableViewCell.h"
#include "platform/uikit/UITextField.h"
#include "platform/uikit/UIView.h"

namespace uikit {

// ---- the class registry --------------------------------------------------------------------

namespace {

struct Registry {
    // Both maps are keyed by class name; a name's factory and its kind test are always written
    // together by registerFactory.
    std::map<std::string, ClassRegistry::Factory, std::less<>> factories;
    std::map<std::string, ClassRegistry::KindTest, std::less<>> kinds;
    bool platformDone = false;
};

Registry& registry() {
    // Made once and never deleted, so the registry can still be used while other static objects
    // are being destroyed.
    static auto* r = new Registry();
    return *r;
}

void ensurePlatform() {
    // Every lookup goes through here, so the platform classes are registered on the first lookup
    // and not earlier.
    if (!registry().platformDone) ClassRegistry::registerPlatformClasses();
}

}  // namespace

void ClassRegistry::registerFactory(const std::string& name, Factory factory, KindTest isKind) {
    // Registering a name that is already present replaces its factory and its kind test.
    registry().factories[name] = std::move(factory);
    registry().kinds[name] = std::move(isKind);
}

bool ClassRegistry::isKindOf(const ns::Object* object, const std::string& name) {
    ensurePlatform();
    auto it = registry().kinds.find(name);
    // False for a null object, an unregistered name or an empty kind test.
    return object && it != registry().kinds.end() && it->second && it->second(object);
}

bool ClassRegistry::isRegistered(const std::string& name) {
    ensurePlatform();
    return registry().factories.count(name) > 0;
}

ns::Object* ClassRegistry::make(const std::string& name) {
    ensurePlatform();
    auto it = registry().factories.find(name);
    // Null for a name with no factory.
    return it == registry().factories.end() ? nullptr : it->second();
}

void ClassRegistry::registerPlatformClasses() {
    Registry& r = registry();
    // Set before the registrations so that ensurePlatform does not call this again.
    r.platformDone = true;
    registerClass<UIView>("UIView");
    registerClass<UIImageView>("UIImageView");
    registerClass<UILabel>("UILabel");
    registerClass<UIControl>("UIControl");
    registerClass<UIButton>("UIButton");
    registerClass<UITextField>("UITextField");
    registerClass<UIActivityIndicatorView>("UIActivityIndicatorView");
    registerClass<UIScrollView>("UIScrollView");
    registerClass<UITableView>("UITableView");
    registerClass<UITableViewCell>("UITableViewCell");
}

// ---- values ----------------------------------------------------------------------------------------

const std::string* LayoutElement::attribute(const std::string& key) const {
    // Linear search in document order; the first attribute with the key wins.
    for (const auto& [k, v] : attributes)
        if (k == key) return &v;
    return nullptr;
}

void LayoutContext::fail(const std::string& message) const {
    // The line is the one last given to setLine, so callers set it before each check whose failure
    // should point at a particular element.
    throw LayoutError(file_ + ":" + std::to_string(line_) + ": " + message);
}

namespace {

// Numbers separated by blanks (or commas), exactly `count` of them.
bool parseNumbers(const std::string& text, float* out, int count) {
    // Separators are any run of blanks, commas or tabs, before, between and after the numbers; "0,
    // 0 320 44" gives four numbers, while "12px" fails because a number must end at a separator,
    // and "1 2 3" fails for a count of 2 because text is left over.
    const char* p = text.data();
    const char* end = p + text.size();
    for (int i = 0; i < count; ++i) {
        while (p < end && (*p == ' ' || *p == ',' || *p == '\t')) ++p;
        if (p == end) return false;
        auto [q, ec] = std::from_chars(p, end, out[i]);
        // Infinities and NaN are refused, as is a number from_chars cannot parse.
        if (ec != std::errc() || !std::isfinite(out[i])) return false;
        p = q;
        if (p < end && *p != ' ' && *p != ',' && *p != '\t') return false;
    }
    while (p < end && (*p == ' ' || *p == ',' || *p == '\t')) ++p;
    return p == end;
}

std::vector<std::string> splitBars(const std::string& text) {
    // Splits on '|' and drops every space (tabs are kept): "flexibleWidth | flexibleHeight" gives
    // two parts, and an empty text or "a||b" gives empty parts, which the callers then reject as
    // unknown names.
    std::vector<std::string> parts;
    std::string part;
    for (char c : text) {
        if (c == '|') {
            parts.push_back(part);
            part.clear();
        } else if (c != ' ') {
            part += c;
        }
    }
    parts.push_back(part);
    return parts;
}

}  // namespace

float LayoutContext::parseFloat(const std::string& value) const {
    float v = 0;
    // Blanks or commas around the single number are allowed, as in parseNumbers.
    if (!parseNumbers(value, &v, 1)) fail("not a number: '" + value + "'");
    return v;
}

int LayoutContext::parseInt(const std::string& value) const {
    int v = 0;
    // Stricter than parseFloat: no blanks, no leading '+', and a value out of int's range fails,
    // since from_chars reports it as an error.
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), v);
    if (ec != std::errc() || end != value.data() + value.size() || value.empty()) fail("not a whole number: '" + value + "'");
    return v;
}

bool LayoutContext::parseBool(const std::string& value) const {
    // Only these six spellings are accepted.
    if (value == "YES" || value == "yes" || value == "true") return true;
    if (value == "NO" || value == "no" || value == "false") return false;
    // fail always throws, so no value is returned after it here or in the other parsers.
    fail("not YES or NO: '" + value + "'");
}

CGRect LayoutContext::parseRect(const std::string& value) const {
    float v[4];
    // The origin may be negative, but a negative width or height is refused.
    if (!parseNumbers(value, v, 4) || v[2] < 0 || v[3] < 0)
        fail("not a rectangle 'x y width height': '" + value + "'");
    return CGRectMake(v[0], v[1], v[2], v[3]);
}

CGPoint LayoutContext::parsePoint(const std::string& value) const {
    float v[2];
    if (!parseNumbers(value, v, 2)) fail("not a point 'x y': '" + value + "'");
    return CGPointMake(v[0], v[1]);
}

CGSize LayoutContext::parseSize(const std::string& value) const {
    float v[2];
    if (!parseNumbers(value, v, 2) || v[0] < 0 || v[1] < 0) fail("not a size 'width height': '" + value + "'");
    return CGSizeMake(v[0], v[1]);
}

UIColor LayoutContext::parseColor(const std::string& value) const {
    // Whatever uikit::parseColor cannot read becomes a layout failure with this file and line.
    auto c = uikit::parseColor(value);
    if (!c) fail("not a colour: '" + value + "'");
    return *c;
}

UIFont LayoutContext::parseFont(const std::string& value) const {
    auto f = UIFont::parse(value);
    if (!f) fail("not a font 'name size': '" + value + "'");
    return *f;
}

UITextAlignment LayoutContext::parseAlignment(const std::string& value) const {
    if (value == "left") return UITextAlignment::Left;
    if (value == "center") return UITextAlignment::Center;
    if (value == "right") return UITextAlignment::Right;
    fail("not an alignment (left, center, right): '" + value + "'");
}

UILineBreakMode LayoutContext::parseLineBreakMode(const std::string& value) const {
    static const std::pair<const char*, UILineBreakMode> names[] = {
        {"wordWrap", UILineBreakMode::WordWrap},
        {"characterWrap", UILineBreakMode::CharacterWrap},
        {"clip", UILineBreakMode::Clip},
        {"headTruncation", UILineBreakMode::HeadTruncation},
        {"tailTruncation", UILineBreakMode::TailTruncation},
        {"middleTruncation", UILineBreakMode::MiddleTruncation}};
    for (const auto& [n, mode] : names)
        if (value == n) return mode;
    fail("not a line-break mode: '" + value + "'");
}

UIViewContentMode LayoutContext::parseContentMode(const std::string& value) const {
    static const std::pair<const char*, UIViewContentMode> names[] = {
        {"scaleToFill", UIViewContentMode::ScaleToFill}, {"scaleAspectFit", UIViewContentMode::ScaleAspectFit},
        {"scaleAspectFill", UIViewContentMode::ScaleAspectFill}, {"redraw", UIViewContentMode::Redraw},
        {"center", UIViewContentMode::Center}, {"top", UIViewContentMode::Top},
        {"bottom", UIViewContentMode::Bottom}, {"left", UIViewContentMode::Left},
        {"right", UIViewContentMode::Right}, {"topLeft", UIViewContentMode::TopLeft},
        {"topRight", UIViewContentMode::TopRight}, {"bottomLeft", UIViewContentMode::BottomLeft},
        {"bottomRight", UIViewContentMode::BottomRight}};
    for (const auto& [n, mode] : names)
        if (value == n) return mode;
    fail("not a content mode: '" + value + "'");
}

unsigned LayoutContext::parseAutoresizing(const std::string& value) const {
    // A value starting with a digit is taken as the whole mask, in 0..63; "18" is accepted, while
    // "2|16" fails in parseInt because of the '|'.
    if (!value.empty() && value[0] >= '0' && value[0] <= '9') {
        const int v = parseInt(value);
        if (v < 0 || v > 63) fail("autoresizing mask out of 0..63: '" + value + "'");
        return unsigned(v);
    }
    static const std::pair<const char*, unsigned> names[] = {
        {"none", UIViewAutoresizingNone},
        {"flexibleLeftMargin", UIViewAutoresizingFlexibleLeftMargin},
        {"flexibleWidth", UIViewAutoresizingFlexibleWidth},
        {"flexibleRightMargin", UIViewAutoresizingFlexibleRightMargin},
        {"flexibleTopMargin", UIViewAutoresizingFlexibleTopMargin},
        {"flexibleHeight", UIViewAutoresizingFlexibleHeight},
        {"flexibleBottomMargin", UIViewAutoresizingFlexibleBottomMargin}};
    // Names are ORed together, so "flexibleWidth|flexibleHeight" sets both bits, "none" adds
    // nothing, and repeating a name changes nothing.
    unsigned mask = 0;
    for (const auto& part : splitBars(value)) {
        bool known = false;
        for (const auto& [n, bit] : names)
            if (part == n) {
                mask |= bit;
                known = true;
            }
        if (!known) fail("not an autoresizing mask: '" + value + "'");
    }
    return mask;
}

unsigned LayoutContext::parseControlState(const std::string& value) const {
    // "normal" adds no bit, so "normal" alone gives 0 and "highlighted|selected" gives both bits.
    unsigned state = 0;
    for (const auto& part : splitBars(value)) {
        if (part == "normal") continue;
        if (part == "highlighted") state |= UIControlStateHighlighted;
        else if (part == "disabled") state |= UIControlStateDisabled;
        else if (part == "selected") state |= UIControlStateSelected;
        else fail("not a control state (normal, highlighted, disabled, selected): '" + value + "'");
    }
    return state;
}

UIImage* LayoutContext::image(const std::string& name) const {
    UIImage* image = UIImage::imageNamed(name);
    // A missing image stops the load instead of leaving the view without it.
    if (!image) fail("no image '" + name + "' in the bundle");
    return image;
}

// ---- parsing ----------------------------------------------------------------------------------------------

namespace {

// libxml2's parser is initialised once per process, even when several threads parse at once.
std::once_flag gXmlInit;

// Copies the element's name, line and attributes in document order and recurses into child
// elements; whitespace-only text between elements is allowed, while other text or an entity
// reference stops the parse, and comments and processing instructions are skipped.
LayoutElement convert(xmlNode* node, const std::string& file) {
    LayoutElement e;
    e.name = reinterpret_cast<const char*>(node->name);
    e.line = int(xmlGetLineNo(node));
    for (xmlAttr* a = node->properties; a; a = a->next) {
        // With inLine set the attribute's text is returned as one string; an attribute without a
        // value is stored as an empty string.
        xmlChar* value = xmlNodeListGetString(node->doc, a->children, 1);
        e.attributes.emplace_back(reinterpret_cast<const char*>(a->name),
                                  value ? reinterpret_cast<const char*>(value) : "");
        xmlFree(value);
    }
    for (xmlNode* c = node->children; c; c = c->next) {
        if (c->type == XML_ELEMENT_NODE) {
            e.children.push_back(convert(c, file));
        } else if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) {
            const char* text = reinterpret_cast<const char*>(c->content);
            for (const char* p = text; p && *p; ++p)
                if (!std::isspace(static_cast<unsigned char>(*p)))
                    throw LayoutError(file + ":" + std::to_string(xmlGetLineNo(c)) + ": text outside attributes");
        } else if (c->type == XML_ENTITY_REF_NODE) {
            throw LayoutError(file + ":" + std::to_string(xmlGetLineNo(c)) + ": entity references are not allowed");
        }
    }
    return e;
}

std::string baseName(const std::string& path) {
    // Everything after the last '/', or the whole path when it has none; messages then name only
    // the file.
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// libxml2 reports some faults (bad encodings) through its generic error
// function, which prints to standard error; the parse reports its own.
void silentXmlError(void*, const char*, ...) {}

// Swaps in the silent handler for one parse and restores the previous handler and context when it
// goes out of scope, also when an exception leaves the parse.
struct QuietXml {
    xmlGenericErrorFunc previous = xmlGenericError;
    void* previousContext = xmlGenericErrorContext;
    QuietXml() { xmlSetGenericErrorFunc(nullptr, silentXmlError); }
    ~QuietXml() { xmlSetGenericErrorFunc(previousContext, previous); }
};

}  // namespace

LayoutElement UINib::parse(const std::string& text, const std::string& file) {
    std::call_once(gXmlInit, [] { xmlInitParser(); });
    QuietXml quiet;
    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    if (!ctxt) throw LayoutError(file + ":0: out of memory");
    // No network, no external DTD, no entity expansion, no output on stderr.
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA;
    // The length is passed as an int, so it is capped at 2^30 bytes; a longer text is read only up
    // to that point.
    xmlDocPtr doc = xmlCtxtReadMemory(ctxt, text.data(), int(std::min<std::size_t>(text.size(), 1u << 30)),
                                      file.c_str(), nullptr, options);
    if (!doc) {
        const xmlError* err = xmlCtxtGetLastError(ctxt);
        // The library's message ends in a newline, which is trimmed; without an error record the
        // line is 0.
        std::string message = err && err->message ? err->message : "not well-formed XML";
        while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
        const int line = err ? err->line : 0;
        xmlFreeParserCtxt(ctxt);
        throw LayoutError(file + ":" + std::to_string(line) + ": " + message);
    }
    // The context is freed on both paths; from here the guard frees the document on every exit,
    // including a LayoutError thrown by convert.
    xmlFreeParserCtxt(ctxt);
    struct DocGuard {
        xmlDocPtr d;
        ~DocGuard() { xmlFreeDoc(d); }
    } guard{doc};
    xmlNode* root = xmlDocGetRootElement(doc);
    if (!root) throw LayoutError(file + ":1: empty document");
    // Any document type declaration is refused, internal or external, even though it parsed.
    if (doc->intSubset || doc->extSubset)
        throw LayoutError(file + ":" + std::to_string(xmlGetLineNo(root)) + ": document type declarations are not allowed");
    LayoutElement e = convert(root, file);
    // Only a tree whose root is <layout> is handed on to the loader.
    if (e.name != "layout") throw LayoutError(file + ":" + std::to_string(e.line) + ": the root element is not <layout>");
    return e;
}

// ---- loading -------------------------------------------------------------------------------------------------

namespace {

// Same scheme as the autoresizing names, but the failure names the unknown part, not the whole
// value.
unsigned parseEvents(const LayoutContext& ctx, const std::string& value) {
    static const std::pair<const char*, unsigned> names[] = {
        {"touchDown", UIControlEventTouchDown},
        {"touchDownRepeat", UIControlEventTouchDownRepeat},
        {"touchDragInside", UIControlEventTouchDragInside},
        {"touchDragOutside", UIControlEventTouchDragOutside},
        {"touchDragEnter", UIControlEventTouchDragEnter},
        {"touchDragExit", UIControlEventTouchDragExit},
        {"touchUpInside", UIControlEventTouchUpInside},
        {"touchUpOutside", UIControlEventTouchUpOutside},
        {"touchCancel", UIControlEventTouchCancel},
        {"valueChanged", UIControlEventValueChanged},
        {"editingDidBegin", UIControlEventEditingDidBegin},
        {"editingChanged", UIControlEventEditingChanged},
        {"editingDidEnd", UIControlEventEditingDidEnd},
        {"editingDidEndOnExit", UIControlEventEditingDidEndOnExit}};
    unsigned events = 0;
    for (const auto& part : splitBars(value)) {
        bool known = false;
        for (const auto& [n, bit] : names)
            if (part == n) {
                events |= bit;
                known = true;
            }
        if (!known) ctx.fail("not a control event: '" + part + "'");
    }
    return events;
}

class Loader {
public:
    Loader(const std::string& file, ns::Object* owner, ns::Bundle* bundle) : ctx_(file, bundle), owner_(owner) {}

    // The only attribute of <layout> is owner, which must name the owner's class or a registered
    // class it is a kind of; with no owner the check is skipped. Bindings are resolved after every
    // element is built, so an outlet may name an id defined further down, and views wake in the
    // order they were made, each parent before its children.
    std::vector<ns::Ref<ns::Object>> load(const LayoutElement& root) {
        ctx_.setLine(root.line);
        for (const auto& [key, value] : root.attributes) {
            if (key != "owner") ctx_.fail("unknown attribute '" + key + "' of <layout>");
            if (owner_ && owner_->className() != value && !ClassRegistry::isKindOf(owner_, value))
                ctx_.fail("the layout's owner must be a " + value + ", not a " + owner_->className());
        }
        std::vector<ns::Ref<ns::Object>> top;
        for (const auto& child : root.children) top.push_back(build(child));
        resolve();
        for (auto& object : made_)
            if (auto* view = dynamic_cast<UIView*>(object.get())) view->awakeFromNib();
        // The owner wakes last, after all its outlets and actions are in place.
        if (auto* o = dynamic_cast<NibOwner*>(owner_)) o->awakeFromNibOwner();
        return top;
    }

private:
    // A binding recorded while building, resolved in resolveAll once every id is known; events
    // matters only for actions.
    struct Binding {
        enum Kind { OwnerOutlet, ObjectOutlet, Action } kind;
        int line = 0;
        ns::Object* source = nullptr;  // the object whose outlet is set, or the control
        std::string name;              // outlet or action name
        std::string objectId;          // ObjectOutlet: the object; Action: the target ("" = owner)
        unsigned events = UIControlEventTouchUpInside;
    };

    ns::Ref<ns::Object> build(const LayoutElement& e) {
        ctx_.setLine(e.line);
        // These elements are handled only as children of an object that takes them; reaching build
        // means they stand where nothing takes them.
        if (e.name == "outlet" || e.name == "action" || e.name == "state")
            ctx_.fail("<" + e.name + "> outside an object that takes it");
        if (!ClassRegistry::isRegistered(e.name)) ctx_.fail("unknown class '" + e.name + "'");
        ns::Ref<ns::Object> object = ns::adopt(ClassRegistry::make(e.name));
        if (!object) ctx_.fail("class '" + e.name + "' could not be made");
        // made_ holds every object built, so nested objects stay alive until the load ends and all
        // of them get awakeFromNib.
        made_.push_back(object);
        auto* view = dynamic_cast<UIView*>(object.get());
        const std::string* action = e.attribute("action");
        const std::string* event = e.attribute("event");
        for (const auto& [key, value] : e.attributes) {
            // The line is set again for each attribute in case the view's handler moved it.
            ctx_.setLine(e.line);
            if (key == "id") {
                // Ids must be non-empty and unique across the whole layout.
                if (value.empty() || ids_.count(value)) ctx_.fail("duplicate or empty id '" + value + "'");
                ids_[value] = object.get();
            } else if (key == "outlet") {
                // The outlet attribute sets the owner's outlet of that name to this object.
                bindings_.push_back({Binding::OwnerOutlet, e.line, object.get(), value, {}, 0});
            } else if (key == "action" || key == "event") {
                continue;  // below
            } else if (!view || !view->applyLayoutAttribute(key, value, ctx_)) {
                ctx_.setLine(e.line);
                ctx_.fail("unknown attribute '" + key + "' of " + e.name);
            }
        }
        ctx_.setLine(e.line);
        // An event only says when an action is sent, so it needs an action attribute; without an
        // event the action is sent on touch-up inside.
        if (event && !action) ctx_.fail("event without an action");
        if (action) {
            Binding b{Binding::Action, e.line, object.get(), *action, {}, UIControlEventTouchUpInside};
            if (event) b.events = parseEvents(ctx_, *event);
            bindings_.push_back(b);
        }
        for (const auto& child : e.children) {
            ctx_.setLine(child.line);
            if (child.name == "outlet") {
                const std::string* name = child.attribute("name");
                const std::string* target = child.attribute("object");
                // An <outlet> child sets this object's own outlet to the object with the given id,
                // and takes no other attribute.
                if (!name || !target || child.attributes.size() != 2)
                    ctx_.fail("<outlet> takes exactly a name and an object");
                bindings_.push_back({Binding::ObjectOutlet, child.line, object.get(), *name, *target, 0});
            } else if (child.name == "action") {
                const std::string* name = child.attribute("name");
                if (!name) ctx_.fail("<action> without a name");
                Binding b{Binding::Action, child.line, object.get(), *name, {}, UIControlEventTouchUpInside};
                // target is an id; left out, the action goes to the owner.
                for (const auto& [key, value] : child.attributes) {
                    if (key == "name") continue;
                    if (key == "target") b.objectId = value;
                    else if (key == "event") b.events = parseEvents(ctx_, value);
                    else ctx_.fail("unknown attribute '" + key + "' of <action>");
                }
                bindings_.push_back(b);
            } else if (view && view->applyLayoutElement(child, ctx_)) {
                continue;
            } else {
                // Any other child is a nested object, built first so that its own faults report
                // its own lines; it must be a view inside a view and becomes a subview in document
                // order.
                ns::Ref<ns::Object> sub = build(child);
                auto* subview = dynamic_cast<UIView*>(sub.get());
                ctx_.setLine(child.line);
                if (!view || !subview) ctx_.fail(e.name + " cannot hold <" + child.name + ">");
                view->addSubview(subview);
            }
        }
        return object;
    }

    NibBindings& bindingsOf(ns::Object* object, const std::string& what) {
        // One table per object, filled once from its nibBindings and reused by its later bindings;
        // an object that is not a NibOwner has no outlets or actions.
        auto it = tables_.find(object);
        if (it != tables_.end()) return it->second;
        auto* owner = dynamic_cast<NibOwner*>(object);
        if (!owner) ctx_.fail(object->className() + " has no " + what);
        NibBindings& table = tables_[object];
        owner->nibBindings(table);
        return table;
    }

    ns::Object* objectWithId(const std::string& id) {
        // Resolution runs after building, so any id in the layout is found here whatever its
        // position.
        auto it = ids_.find(id);
        if (it == ids_.end()) ctx_.fail("no object with id '" + id + "'");
        return it->second;
    }

    // On a failure the owner's outlets set so far are emptied again: they
    // would name objects that go with the failed load.
    void resolve() {
        try {
            resolveAll();
        } catch (...) {
            // Outlets are emptied in the reverse of the order they were set before the error goes
            // on.
            for (auto it = ownerOutlets_.rbegin(); it != ownerOutlets_.rend(); ++it) (*it)->assign(nullptr);
            throw;
        }
    }

    void resolveAll() {
        for (const Binding& b : bindings_) {
            ctx_.setLine(b.line);
            switch (b.kind) {
            case Binding::OwnerOutlet:
            case Binding::ObjectOutlet: {
                // An owner outlet stores the object on the owner; an object outlet stores the
                // object with the given id on the object that declared it.
                ns::Object* holder = b.kind == Binding::OwnerOutlet ? owner_ : b.source;
                ns::Object* value = b.kind == Binding::OwnerOutlet ? b.source : objectWithId(b.objectId);
                if (!holder) ctx_.fail("outlet '" + b.name + "' but the layout was loaded without an owner");
                const NibBindings::Outlet* outlet = bindingsOf(holder, "outlets").findOutlet(b.name);
                if (!outlet) ctx_.fail("unknown outlet '" + b.name + "' of " + holder->className());
                // assign answers false when the value is not of the outlet's type, named in the
                // message.
                if (!outlet->assign(value))
                    ctx_.fail("outlet '" + b.name + "' of " + holder->className() + " takes a " + outlet->typeName +
                              ", not a " + value->className());
                // Only outlets on the owner are remembered for clearing, since the other holders
                // go with a failed load.
                if (holder == owner_) ownerOutlets_.push_back(outlet);
                break;
            }
            case Binding::Action: {
                auto* control = dynamic_cast<UIControl*>(b.source);
                if (!control) ctx_.fail(b.source->className() + " is not a control and sends no actions");
                // An empty target means the owner, which must then exist.
                ns::Object* target = b.objectId.empty() ? owner_ : objectWithId(b.objectId);
                if (!target) ctx_.fail("action '" + b.name + "' but the layout was loaded without an owner");
                const NibBindings::Action* action = bindingsOf(target, "actions").findAction(b.name);
                if (!action) ctx_.fail("unknown action '" + b.name + "' of " + target->className());
                // An action taking the sender is preferred when the table has one; otherwise the
                // plain form is added.
                if (action->withSender) control->addTarget(target, action->withSender, b.events);
                else control->addTarget(target, action->plain, b.events);
                break;
            }
            }
        }
    }

    LayoutContext ctx_;
    ns::Object* owner_;
    std::vector<ns::Ref<ns::Object>> made_;
    std::map<std::string, ns::Object*> ids_;
    std::vector<Binding> bindings_;
    // Keyed by raw pointer; made_ keeps the objects alive for the whole load.
    std::map<ns::Object*, NibBindings> tables_;
    std::vector<const NibBindings::Outlet*> ownerOutlets_;  // set on the owner, in order
};

std::string readFile(const std::string& path, bool* ok) {
    // Reads the whole file in binary; ok is false only when it cannot be opened.
    std::ifstream in(path, std::ios::binary);
    *ok = bool(in);
    if (!in) return {};
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

std::vector<ns::Ref<ns::Object>> UINib::loadText(const std::string& text, const std::string& file, ns::Object* owner,
                                                 ns::Bundle* bundle) {
    // The owner is held for the whole load.
    ns::Ref<ns::Object> keepOwner(owner);
    const LayoutElement root = parse(text, file);
    // Without a bundle, the main bundle is used.
    Loader loader(file, owner, bundle ? bundle : ns::Bundle::mainBundle());
    return loader.load(root);
}

std::vector<ns::Ref<ns::Object>> UINib::loadFile(const std::string& path, ns::Object* owner, ns::Bundle* bundle) {
    bool ok = false;
    const std::string text = readFile(path, &ok);
    if (!ok) throw LayoutError(baseName(path) + ":0: cannot read the file");
    return loadText(text, baseName(path), owner, bundle);
}

std::vector<ns::Ref<ns::Object>> UINib::loadNibNamed(const std::string& name, ns::Object* owner, ns::Bundle* bundle) {
    if (!bundle) bundle = ns::Bundle::mainBundle();
    // The layout is looked up as a resource with the extension "layout"; an empty path means none.
    const std::string path = bundle->pathForResource(name, "layout");
    if (path.empty()) throw LayoutError(name + ".layout:0: no such layout in the bundle");
    return loadFile(path, owner, bundle);
}

// Only parses the file, checking that it is well-formed and its root is <layout>, and returns its
// owner attribute, or an empty string when there is none; no object is made.
std::string UINib::ownerClassOfFile(const std::string& path) {
    bool ok = false;
    const std::string text = readFile(path, &ok);
    if (!ok) throw LayoutError(baseName(path) + ":0: cannot read the file");
    const LayoutElement root = parse(text, baseName(path));
    const std::string* owner = root.attribute("owner");
    return owner ? *owner : std::string();
}

std::vector<std::string> UINib::imageNamesOfLayout(const std::string& name, ns::Bundle* bundle) {
    if (!bundle) bundle = ns::Bundle::mainBundle();
    const std::string path = bundle->pathForResource(name, "layout");
    bool ok = false;
    // A missing layout or unreadable file gives an empty list instead of an error.
    const std::string text = path.empty() ? std::string() : readFile(path, &ok);
    if (!ok) return {};
    std::vector<std::string> names;
    // Collects the values of image, highlightedImage and backgroundImage attributes at any depth,
    // each name once, in the order first met.
    std::function<void(const LayoutElement&)> collect = [&](const LayoutElement& e) {
        for (const auto& [key, value] : e.attributes)
            if ((key == "image" || key == "highlightedImage" || key == "backgroundImage") &&
                std::find(names.begin(), names.end(), value) == names.end())
                names.push_back(value);
        for (const LayoutElement& child : e.children) collect(child);
    };
    try {
        collect(parse(text, baseName(path)));
    } catch (const LayoutError&) {
        return {};
    }
    return names;
}

std::vector<std::string> UINib::layoutNames(ns::Bundle* bundle) {
    if (!bundle) bundle = ns::Bundle::mainBundle();
    std::vector<std::string> names;
    std::error_code ec;
    // Errors are reported through ec, so a missing or unreadable resource directory gives an empty
    // list; only regular files ending in .layout count, and their stems are returned sorted.
    for (const auto& entry : std::filesystem::directory_iterator(bundle->resourcePath(), ec)) {
        const auto p = entry.path();
        if (p.extension() == ".layout" && entry.is_regular_file(ec)) names.push_back(p.stem().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace uikit
