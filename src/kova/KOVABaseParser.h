// The XML reply parsers of the services: KOVABaseParser collects element
// text and runs a handler at each end tag; it can hand the event stream to a
// child parser for one element and take it back at that element's end.
// KOVAArrayParser collects the result of a child parser for every
// repetition of one element.
//
//   class ScoreParser : public KOVABaseParser {
//       void createHandlerDictionary() override {
//           setHandler("alias", NS_SEL(ScoreParser::handleAlias));
//       }
//       bool isTopElement(const std::string& n) const override { return n == "score-data"; }
//       void parserDidStartElement(...) override;   // a fresh Score at <score-data>
//       void handleAlias() { score_->setAlias(trimmedText()); }
//       ns::plist::Value result() const override { return score_; }
//   };
//   auto* list = ns::make<KOVAArrayParser>("score-data", ns::create<ScoreParser>());
//   list->parse(bytes);   // then list->result(): an Array of Score objects, or Null
//
// Replies are untrusted; see ns::XMLParser for what the reader refuses.
// Malformed XML stops the parse at the first error; the parser that was the
// delegate then keeps the error, and the results so far stay.
#pragma once

#include <map>
#include <mutex>
#include <span>
#include <string>

#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Ref.h"
#include "platform/foundation/Selector.h"
#include "platform/plist/Value.h"
#include "platform/xml/XMLParser.h"

class KOVABaseParser : public ns::Object, public ns::XMLParserDelegate {
public:
    KOVABaseParser() = default;
    // `parent` is not retained. Creates the text buffer, then calls
    // createHandlerDictionary().
    virtual bool init(KOVABaseParser* parent = nullptr);

    // Runs a streaming parse of `data` with this parser as the delegate;
    // true when the whole document was read without error.
    bool parse(std::span<const std::uint8_t> data);
    bool parse(std::string_view text);

    // The parsed object; the base has none (Null).
    virtual ns::plist::Value result() const { return {}; }
    // The XML error reported while this parser was the delegate, or null.
    ns::Error* error() const;
    KOVABaseParser* parent() const { return parent_; }
    void setParent(KOVABaseParser* parent) { parent_ = parent; }
    // The text since the last end tag without leading and trailing white
    // space and line ends.
    std::string trimmedText() const;
    // The same, cut to at most maxBytes bytes on a character boundary (a
    // field is bounded by what a screen can show). `cut` tells whether
    // anything was cut.
    std::string trimmedText(std::size_t maxBytes, bool* cut = nullptr) const;
    // `text` cut to at most maxBytes bytes without splitting a UTF-8
    // character (the reader hands over UTF-8 only).
    static std::string cutOnCharacterBoundary(std::string text, std::size_t maxBytes);

    // --- for subclasses ---
    // Fill the handler table with setHandler (called once, from init).
    virtual void createHandlerDictionary() {}
    // Fill the child-parser table with setParser (called at the first start tag).
    virtual void createParserDictionary() {}
    // YES for the element whose end hands the stream back to the parent.
    virtual bool isTopElement(const std::string& elementName) const { return false; }
    void setHandler(const std::string& elementName, ns::SEL handler);
    void setParser(const std::string& elementName, KOVABaseParser* parser);
    KOVABaseParser* lastParser() const { return lastParser_.get(); }

    // --- XML parser delegate ---
    void parserDidStartElement(ns::XMLParser* parser, const std::string& elementName, const std::string& namespaceURI,
                               const std::string& qualifiedName,
                               const std::map<std::string, std::string>& attributes) override;
    void parserDidEndElement(ns::XMLParser* parser, const std::string& elementName, const std::string& namespaceURI,
                             const std::string& qualifiedName) override;
    void parserFoundCharacters(ns::XMLParser* parser, std::string_view characters) override;
    void parserParseErrorOccurred(ns::XMLParser* parser, ns::Error* error) override;

protected:
    void setError(ns::Error* error);
    std::string currentText_;

private:
    KOVABaseParser* parent_ = nullptr;  // not retained: the parent owns this parser
    mutable std::mutex errorLock_;
    ns::Ref<ns::Error> error_;
    std::map<std::string, ns::SEL> handlers_;
    std::map<std::string, ns::Ref<KOVABaseParser>> parsers_;
    bool parsersCreated_ = false;
    ns::Ref<KOVABaseParser> lastParser_;
};

class KOVAArrayParser : public KOVABaseParser {
public:
    KOVAArrayParser() = default;
    bool init(const std::string& elementName, KOVABaseParser* elementParser);

    // The collected results (an Array), or Null before the top element.
    ns::plist::Value result() const override;
    const ns::plist::Value& array() const { return array_; }
    const std::string& topElementName() const { return topElementName_; }
    void setTopElementName(std::string name) { topElementName_ = std::move(name); }
    const std::string& subElementName() const { return subElementName_; }
    void setSubElementName(std::string name) { subElementName_ = std::move(name); }
    KOVABaseParser* elementParser() const { return elementParser_.get(); }
    void setElementParser(KOVABaseParser* parser) { elementParser_ = parser; }

    // At each end of the sub-element: append the child's result.
    void handleElement();

    void createHandlerDictionary() override;
    void createParserDictionary() override;
    bool isTopElement(const std::string& elementName) const override { return elementName == topElementName_; }
    void parserDidStartElement(ns::XMLParser* parser, const std::string& elementName, const std::string& namespaceURI,
                               const std::string& qualifiedName,
                               const std::map<std::string, std::string>& attributes) override;

private:
    using KOVABaseParser::init;
    ns::plist::Value array_;
    std::string topElementName_;
    std::string subElementName_;
    ns::Ref<KOVABaseParser> elementParser_;
    bool seenElement_ = false;
};
