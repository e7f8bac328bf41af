/*
 * Event-driven XML parsers that act as the delegate of ns::XMLParser. They collect character text
 * and, at each end tag, call a member handler looked up by element name. A child parser registered
 * for an element gets the stream when that element starts: the delegate is switched and the start
 * event is forwarded to it. When the child's top element ends, the stream goes back to the parent,
 * which handles the same end tag. init() fills the handler table; the child table is filled at the
 * first start tag. KOVAArrayParser registers one child for its sub-element and appends that
 * child's result at each end of the sub-element.
 */
#include "kova/KOVABaseParser.h"

// ---------------------------------------------------------------- base

bool KOVABaseParser::init(KOVABaseParser* parent) {
    parent_ = parent;
    currentText_.clear();
    // The handler table is built here, so a subclass must set whatever it reads before it calls
    // this init.
    createHandlerDictionary();
    return true;
}

bool KOVABaseParser::parse(std::span<const std::uint8_t> data) {
    // Keeps this parser alive for the whole parse, whatever the callbacks release.
    ns::Ref<KOVABaseParser> hold(this);
    ns::XMLParser parser(data);
    parser.setDelegate(this);
    return parser.parse();
}

bool KOVABaseParser::parse(std::string_view text) {
    return parse(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

ns::Error* KOVABaseParser::error() const {
    std::lock_guard<std::mutex> g(errorLock_);
    return error_.get();
}

void KOVABaseParser::setError(ns::Error* error) {
    std::lock_guard<std::mutex> g(errorLock_);
    error_ = error;
}

std::string KOVABaseParser::trimmedText() const {
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    std::size_t b = 0, e = currentText_.size();
    while (b < e && isSpace(currentText_[b])) ++b;
    while (e > b && isSpace(currentText_[e - 1])) --e;
    return currentText_.substr(b, e - b);
}

std::string KOVABaseParser::trimmedText(std::size_t maxBytes, bool* cut) const {
    std::string text = trimmedText();
    if (cut) *cut = text.size() > maxBytes;
    return cutOnCharacterBoundary(std::move(text), maxBytes);
}

std::string KOVABaseParser::cutOnCharacterBoundary(std::string text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    // text[end] is the first byte dropped. For "h" followed by 0xC3 0xA9 with maxBytes 2, text[2]
    // is 0xA9, so end falls back to 1 and the result is "h".
    std::size_t end = maxBytes;
    // Back over the continuation bytes (10xxxxxx) of a character cut in two.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text.resize(end);
    return text;
}

void KOVABaseParser::setHandler(const std::string& elementName, ns::SEL handler) { handlers_[elementName] = handler; }

void KOVABaseParser::setParser(const std::string& elementName, KOVABaseParser* parser) {
    // A null parser removes the element's entry instead of storing null.
    if (parser) parsers_[elementName] = parser;
    else parsers_.erase(elementName);
}

void KOVABaseParser::parserDidStartElement(ns::XMLParser* parser, const std::string& elementName,
                                           const std::string& namespaceURI, const std::string& qualifiedName,
                                           const std::map<std::string, std::string>& attributes) {
    // The child table is built lazily, once, at the first start tag this parser sees.
    if (!parsersCreated_) {
        parsersCreated_ = true;
        createParserDictionary();
    }
    auto it = parsers_.find(elementName);
    KOVABaseParser* child = it == parsers_.end() ? nullptr : it->second.get();
    // A parser never hands the stream to itself (a table naming its own
    // parser would otherwise recurse for ever).
    if (child == this) child = nullptr;
    lastParser_ = child;
    if (child) {
        // The parent is set at each handoff, so a child shared by several parsers returns to
        // whichever one handed it the stream.
        child->setParent(this);
        parser->setDelegate(child);
        // The child gets the opening tag itself, so its own start logic, and any further handoff,
        // sees that element.
        child->parserDidStartElement(parser, elementName, namespaceURI, qualifiedName, attributes);
    }
}

void KOVABaseParser::parserDidEndElement(ns::XMLParser* parser, const std::string& elementName,
                                         const std::string& namespaceURI, const std::string& qualifiedName) {
    ns::Ref<KOVABaseParser> hold(this);
    // The handler runs before the text is cleared, so trimmedText() still holds this element's
    // text. A null selector is skipped.
    if (auto it = handlers_.find(elementName); it != handlers_.end() && it->second) (this->*(it->second))();
    currentText_.clear();
    // Only the top element's end returns the stream. The parent then runs its own handler for that
    // same tag, for example the array parser appending the child's result.
    if (parent_ && isTopElement(elementName)) {
        KOVABaseParser* parent = parent_;
        parser->setDelegate(parent);
        parent->parserDidEndElement(parser, elementName, namespaceURI, qualifiedName);
    }
}

void KOVABaseParser::parserFoundCharacters(ns::XMLParser*, std::string_view characters) {
    currentText_.append(characters);
}

// The error stays in whichever parser was the delegate when it was reported.
void KOVABaseParser::parserParseErrorOccurred(ns::XMLParser*, ns::Error* error) { setError(error); }

// ---------------------------------------------------------------- array

bool KOVAArrayParser::init(const std::string& elementName, KOVABaseParser* elementParser) {
    // Before the base: it builds the handler table from these.
    subElementName_ = elementName;
    elementParser_ = elementParser;
    return KOVABaseParser::init(nullptr);
}

ns::plist::Value KOVAArrayParser::result() const { return array_; }

void KOVAArrayParser::createHandlerDictionary() {
    setHandler(subElementName_, NS_SEL(KOVAArrayParser::handleElement));
}

void KOVAArrayParser::createParserDictionary() { setParser(subElementName_, elementParser_.get()); }

void KOVAArrayParser::parserDidStartElement(ns::XMLParser* parser, const std::string& elementName,
                                            const std::string& namespaceURI, const std::string& qualifiedName,
                                            const std::map<std::string, std::string>& attributes) {
    ns::Ref<KOVAArrayParser> hold(this);
    // The base runs first, so a sub-element start is handed to the child before the top element is
    // recorded.
    KOVABaseParser::parserDidStartElement(parser, elementName, namespaceURI, qualifiedName, attributes);
    if (!seenElement_) {
        seenElement_ = true;
        topElementName_ = elementName;
    }
    // The first element this parser sees becomes the top element, and each start of it begins an
    // empty array.
    if (elementName == topElementName_) array_ = ns::plist::Array{};
}

void KOVAArrayParser::handleElement() {
    // A sub-element that ends before any top element still gets an array. Without an element
    // parser, nothing is appended.
    if (!array_.isArray()) array_ = ns::plist::Array{};
    if (elementParser_) array_.asArray().push_back(elementParser_->result());
}
