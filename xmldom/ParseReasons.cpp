/*
 * Sorts libxml2's error codes into warnings and errors, and rewords some of its messages.
 * InOurWords goes by the message's text, the error's code or the byte the parser stands at, and
 * hands back libxml2's own message when no case fits. For an entity loop error it has
 * EntityInALoop search the entities declared so far, as the same code also covers entities that
 * merely expand too far.
 */
#include "xmldom/ParseReasons.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <unordered_map>
#include <vector>

#include <libxml/entities.h>
#include <libxml/hash.h>
#include <libxml/parserInternals.h>

#include "xmldom/XmlText.h"

namespace xmldom {

namespace {

// The name of an entity that refers to itself, by way of others or not, in
// the document's internal subset; empty when none does.
std::string EntityInALoop(xmlDocPtr doc) {
    if (!doc || !doc->intSubset || !doc->intSubset->entities) return std::string();
    auto* entities = static_cast<xmlHashTablePtr>(doc->intSubset->entities);
    // The entities a text refers to ("&name;"), character references left out.
    auto references = [](const xmlChar* content) {
        std::vector<std::string> names;
        for (const char* p = AsChars(content); p && *p; ++p) {
            // For "&a;&#38;&b;" this gives a and b. A reference without its semicolon ends the
            // search, and an entity without content gives no names.
            if (*p != '&' || p[1] == '#') continue;
            const char* end = std::strchr(p, ';');
            if (!end) break;
            names.emplace_back(p + 1, end);
            p = end;
        }
        return names;
    };
    // A depth-first walk, in which meeting a name still on the path means a loop. Where a refers
    // to b, b to c and c to b, the walk from a meets b again while b is marked 1, so b is named:
    // an entity on the loop itself, not one that only leads to it.
    std::unordered_map<std::string, int> state;  // 1: on the path, 2: done
    std::string looped;
    std::function<void(const std::string&)> visit = [&](const std::string& name) {
        if (!looped.empty()) return;
        int& mark = state[name];
        if (mark == 1) {
            looped = name;
            return;
        }
        // Two entities may refer to a third without any loop. The second arrival finds it done and
        // stops, which also keeps the walk to one pass over each entity's content.
        if (mark == 2) return;
        mark = 1;
        const auto* entity = static_cast<xmlEntityPtr>(xmlHashLookup(entities, AsXmlChars(name)));
        // A name that the table does not hold has nothing to follow and is simply marked done.
        if (entity)
            for (const std::string& next : references(entity->content)) visit(next);
        state[name] = 2;
    };
    // In the order of their names, so that the same loop is named the same.
    std::vector<std::string> names;
    xmlHashScan(
        entities,
        [](void* payload, void* data, const xmlChar*) {
            static_cast<std::vector<std::string>*>(data)->emplace_back(AsChars(static_cast<xmlEntityPtr>(payload)->name));
        },
        &names);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) visit(name);
    return looped;
}

}  // namespace

bool IsWarningCode(int code) {
    switch (code) {
        case XML_WAR_UNDECLARED_ENTITY:
        case XML_WAR_CATALOG_PI:
        case XML_WAR_UNKNOWN_VERSION:
        case XML_WAR_LANG_VALUE:
        case XML_WAR_NS_URI:
        case XML_WAR_NS_URI_RELATIVE:
        case XML_WAR_SPACE_VALUE:
        case XML_WAR_NS_COLUMN:
        case XML_WAR_ENTITY_REDEFINED:
            return true;
        default:
            return false;
    }
}

std::string InOurWords(xmlParserCtxtPtr ctxt, const xmlError& error) {
    const std::string message = error.message ? error.message : "";
    const xmlParserInputPtr input = ctxt ? ctxt->input : nullptr;
    // libxml2 ends its buffer with a zero byte of its own at end, so only a zero before end
    // belongs to the document.
    const bool atNul = input && input->cur && input->end && input->cur < input->end && *input->cur == 0;
    if (message.starts_with("Excessive depth in document"))
        return "Elements are nested to a depth of more than " + std::to_string(xmlParserMaxDepth) +
               ", the most a document may have";
    if (message.find("huge text node") != std::string::npos)
        return "A huge text node: a text longer than " + std::to_string(XML_MAX_TEXT_LENGTH) +
               " characters without markup";
    if (message.find("Huge input lookup") != std::string::npos)
        return "A piece of markup longer than " + std::to_string(XML_MAX_LOOKUP_LIMIT) + " characters";
    if (error.code == XML_ERR_ENTITY_LOOP) {
        const std::string looped = EntityInALoop(ctxt ? ctxt->myDoc : nullptr);
        if (!looped.empty()) return "The entity " + looped + " refers to itself, by way of other entities or not";
        return "The entity references expand to more than ten times the document's size, the most a document may hold";
    }
    // The end of the data is reported as a NUL only when the parser stands at one; a document that
    // is really cut short keeps libxml2's message.
    if (message.starts_with("Char 0x0 out of allowed range") || (atNul && message.starts_with("Premature end of data")))
        return "A NUL character (0x0), which no XML text may hold";
    return message;
}

}  // namespace xmldom
