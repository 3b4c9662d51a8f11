/*
 * Finds which units of a source tree depend on each other in a circle, working on the text alone.
 * ReadFolders loads the files, BuildUnitGraph passes each one through ScanFile, groups files into
 * units and joins the units by edges, and FindCircles searches those edges. ScanFile first has
 * Clean strip comments, literals and directives, then splits the rest with Tokenize and reads it
 * statement by statement, so no real C++ parsing takes place. An edge comes from an include, or
 * from a header whose declarations are defined in another unit's source. Each edge carries the
 * sentence that explains it, so a circle can be printed with its reasons.
 */
#include "tests/circles/UnitGraph.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>

namespace {

// The cast matters here and below: the cctype functions are undefined for negative values, which a
// plain char can hold for bytes above 127.
bool IsIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The text with its comments and literals blanked out (a text literal stays
// as "" so that extern "C" can be told) and its preprocessor lines removed;
// the quoted includes are collected on the way.
std::string Clean(std::string_view text, std::vector<std::string>& includes) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    // True while nothing but blanks has been seen on the current line, since a '#' opens a
    // directive just there.
    bool lineStart = true;
    const std::size_t n = text.size();
    // Reads past the end as '\0', so the lookahead tests below need no bounds checks of their own.
    auto at = [&](std::size_t k) { return k < n ? text[k] : '\0'; };
    while (i < n) {
        const char c = text[i];
        if (lineStart && (c == ' ' || c == '\t')) {
            out += c;
            ++i;
            continue;
        }
        // Directives are dropped but not evaluated, so the code in both branches of an #if and its
        // #else stays in the text. The newline that ends the directive is left for the next round,
        // which puts lineStart back to true.
        if (lineStart && c == '#') {
            // A directive, with its continued lines.
            std::string directive;
            while (i < n && text[i] != '\n') {
                // A backslash before the newline joins the next line to this directive, so the
                // rest of a long macro is not read as code.
                if (text[i] == '\\' && at(i + 1) == '\n') {
                    i += 2;
                    continue;
                }
                directive += text[i++];
            }
            std::size_t p = directive.find_first_not_of(" \t", 1);
            // Takes "a/b.h" out of #include "a/b.h". An include in angle brackets leaves close at
            // npos and is ignored, as is one with no closing quote.
            if (p != std::string::npos && directive.compare(p, 7, "include") == 0) {
                const std::size_t open = directive.find_first_not_of(" \t", p + 7);
                const std::size_t close =
                    open != std::string::npos && directive[open] == '"' ? directive.find('"', open + 1) : std::string::npos;
                if (close != std::string::npos) includes.push_back(directive.substr(open + 1, close - open - 1));
            }
            continue;
        }
        lineStart = false;
        if (c == '\n') {
            lineStart = true;
            out += c;
            ++i;
        } else if (c == '/' && at(i + 1) == '/') {
            while (i < n && text[i] != '\n') ++i;
        } else if (c == '/' && at(i + 1) == '*') {
            const std::size_t end = text.find("*/", i + 2);
            const std::size_t stop = end == std::string_view::npos ? n : end + 2;
            for (; i < stop; ++i)
                if (text[i] == '\n') out += '\n';
            out += ' ';
        } else if (c == '"' && i > 0 && text[i - 1] == 'R' && (i < 2 || !IsIdentChar(text[i - 2]) ||
                                                                text[i - 2] == 'u' || text[i - 2] == 'U' ||
                                                                text[i - 2] == 'L' || text[i - 2] == '8')) {
            // A raw text: R"delim( ... )delim".
            out.pop_back();  // the R
            // The closing mark is built from the delimiter: R"x(a)"b)x" has the delimiter x and so
            // ends at )x", not at the )" in the middle. Quotes and backslashes inside mean nothing
            // here, which is why raw texts are handled before ordinary ones.
            const std::size_t paren = text.find('(', i);
            const std::string close = ")" + std::string(text.substr(i + 1, paren - i - 1)) + "\"";
            const std::size_t end = paren == std::string_view::npos ? n : text.find(close, paren);
            i = end == std::string_view::npos ? n : end + close.size();
            out += "\"\"";
        } else if (c == '"' || (c == '\'' && !(i > 0 && IsIdentChar(text[i - 1]) && IsIdentChar(at(i + 1)) &&
                                               [&] {
                                                   // A digit separator: the run of letters and digits before it
                                                   // is a number.
                                                   std::size_t s = i;
                                                   while (s > 0 && IsIdentChar(text[s - 1])) --s;
                                                   // Tells 1'000 from u'a'. In the first the run before
                                                   // the quote starts with the digit 1, so the quote is
                                                   // copied as part of the number; in the second it
                                                   // starts with u, so a character literal begins.
                                                   return std::isdigit(static_cast<unsigned char>(text[s])) != 0;
                                               }()))) {
            // A backslash skips the character after it, so \" or \' does not end the literal.
            for (++i; i < n && text[i] != c && text[i] != '\n'; ++i)
                if (text[i] == '\\') ++i;
            ++i;
            // Tokenize steps over these replacements by fixed widths, two characters for "" and
            // three for ' ', so both places must change together.
            out += c == '"' ? "\"\"" : "' '";
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

// One piece of cleaned text. Character literals count as Number, because the callers need little
// more than to tell identifiers and texts from the rest.
struct Token {
    enum Kind { Ident, Text, Punct, Number } kind;
    std::string text;
};

// Works on the output of Clean, not on raw source: it relies on comments being gone and on
// literals having their fixed short form.
std::vector<Token> Tokenize(const std::string& text) {
    std::vector<Token> tokens;
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        const char c = text[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (IsIdentStart(c)) {
            std::size_t s = i;
            while (i < n && IsIdentChar(text[i])) ++i;
            tokens.push_back({Token::Ident, text.substr(s, i - s)});
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            std::size_t s = i;
            while (i < n && (IsIdentChar(text[i]) || text[i] == '.' || text[i] == '\'')) ++i;
            tokens.push_back({Token::Number, text.substr(s, i - s)});
        } else if (c == '"') {
            i += 2;
            tokens.push_back({Token::Text, "\"\""});
        } else if (c == '\'') {
            i += 3;
            tokens.push_back({Token::Number, "' '"});
        } else if (c == ':' && i + 1 < n && text[i + 1] == ':') {
            i += 2;
            tokens.push_back({Token::Punct, "::"});
        } else {
            // Apart from "::", punctuation is split into single characters. The >> that ends
            // nested template arguments therefore gives two ">" tokens, and SkipGroup can close
            // two levels with them.
            ++i;
            tokens.push_back({Token::Punct, std::string(1, c)});
        }
    }
    return tokens;
}

// Words that can stand before a "(" without being the name of a function. FindFunctionHead steps
// over a few of them together with their parentheses and gives up on the others.
const std::set<std::string>& NotAName() {
    static const std::set<std::string> words = {
        "if",       "while",    "for",      "switch",  "return",    "sizeof",  "alignof", "alignas",
        "decltype", "noexcept", "throw",    "catch",   "static_assert", "__attribute__", "__declspec",
        "void",     "int",      "char",     "bool",    "unsigned",  "long",    "short",   "double",
        "float",    "auto",     "const",    "new",     "delete",    "requires", "typeid",  "co_await",
    };
    return words;
}

// The name before a statement's parameter list, when the statement is a
// function's declaration or definition.
struct FunctionHead {
    // Outermost first and without template arguments: a::B<T>::c gives {a, B}.
    std::vector<std::string> qualifiers;
    std::string name;
    // Set when "static" stands before the name. ScanFile leaves such functions out, since at
    // namespace scope they cannot define what another file declares.
    bool isStatic = false;
};

// Index just past the balanced group that opens at tokens[i] (open/close).
std::size_t SkipGroup(const std::vector<Token>& tokens, std::size_t i, const char* open, const char* close) {
    // tokens[i] must be the opening token. If the group is never closed the result is
    // tokens.size(), so a caller that continues from there just reaches its end.
    int depth = 0;
    for (; i < tokens.size(); ++i) {
        if (tokens[i].text == open) ++depth;
        else if (tokens[i].text == close && --depth == 0) return i + 1;
    }
    return tokens.size();
}

// Skips "template <...>" prefixes and [[attributes]].
std::size_t SkipPrefixes(const std::vector<Token>& s, std::size_t i) {
    // Loops because prefixes can follow each other, as in "template <class T> [[nodiscard]]". A
    // "template" with no "<" after it, as in an explicit instantiation, is not skipped.
    for (;;) {
        if (i < s.size() && s[i].text == "template" && i + 1 < s.size() && s[i + 1].text == "<") {
            i = SkipGroup(s, i + 1, "<", ">");
        } else if (i + 1 < s.size() && s[i].text == "[" && s[i + 1].text == "[") {
            i = SkipGroup(s, i, "[", "]");
        } else {
            return i;
        }
    }
}

// Walks to the first "(" that can open a parameter list and takes the name in front of it, then
// reads qualifiers backwards. It returns false for variables, type definitions and other
// statements, and head is filled in just when it returns true.
bool FindFunctionHead(const std::vector<Token>& s, FunctionHead& head) {
    std::size_t i = SkipPrefixes(s, 0);
    if (i >= s.size()) return false;
    static const std::set<std::string> notFunctions = {"using", "typedef", "friend", "namespace", "enum",
                                                       "class", "struct",  "union",  "static_assert"};
    if (notFunctions.count(s[i].text)) return false;
    int angles = 0;
    for (; i < s.size(); ++i) {
        const std::string& t = s[i].text;
        // This test comes before the one for "<", so that the signs of operator< or operator<< are
        // taken as part of the name and not counted as template brackets.
        if (t == "operator") {
            // operator==, operator<<, operator(), operator new ...: the name
            // runs up to the parameter list.
            std::string name = "operator";
            std::size_t k = i + 1;
            // For operator() the first pair of parentheses is the name and the second is the
            // parameter list. Without this step the name would end up as plain "operator".
            if (k + 1 < s.size() && s[k].text == "(" && s[k + 1].text == ")") {
                name += "()";
                k += 2;
            }
            while (k < s.size() && s[k].text != "(") name += s[k++].text;
            if (k >= s.size()) return false;
            head.name = name;
            head.qualifiers.clear();
            // Collects a and B from a::B::operator==, two tokens at a time, inserting at the front
            // to keep the outermost first.
            for (std::size_t q = i; q >= 2 && s[q - 1].text == "::" && s[q - 2].kind == Token::Ident; q -= 2)
                head.qualifiers.insert(head.qualifiers.begin(), s[q - 2].text);
            for (std::size_t b = 0; b < i; ++b)
                if (s[b].text == "static") head.isStatic = true;
            return true;
        }
        if (t == "<") {
            ++angles;
        } else if (t == ">") {
            // A ">" with no open "<" is ignored, so the count cannot drop below zero.
            if (angles > 0) --angles;
        } else if (t == "=" && angles == 0) {
            // Stops "int x = f(1);" before its "(", which would otherwise make f look like a
            // declared function. The "= 0" or "= default" of a function comes after its parameter
            // list, where the search has already ended.
            return false;  // a variable with its initializer
        } else if (t == "(") {
            // Parentheses inside template arguments are not a parameter list: in
            // "std::function<void(int)> make(int n)" the group (int) is skipped and make is found.
            // The - 1 makes up for the loop's own ++i.
            if (angles > 0) {
                i = SkipGroup(s, i, "(", ")") - 1;
                continue;
            }
            if (i == 0 || s[i - 1].kind != Token::Ident) return false;
            const std::string& name = s[i - 1].text;
            if (NotAName().count(name)) {
                if (name == "decltype" || name == "alignas" || name == "__attribute__" || name == "__declspec" ||
                    name == "noexcept" || name == "sizeof" || name == "alignof") {
                    // The argument list belongs to the specifier, so the search goes on behind it:
                    // "decltype(x) f(int)" yields f.
                    i = SkipGroup(s, i, "(", ")") - 1;
                    continue;
                }
                return false;
            }
            std::size_t first = i - 1;
            // In B::~B( the name token is B with "~" before it. Moving first back onto the "~"
            // lets the loop below see the "::" in front of it.
            const bool destructor = first > 0 && s[first - 1].text == "~";
            if (destructor) --first;
            std::vector<std::string> qualifiers;
            // Steps back over one qualifier per round and leaves first at the start of the whole
            // qualified name. For "void a::B<T>::c(" it goes from c over <T> to B, then to a, so
            // first is 1 and the qualifiers are {a, B}.
            for (std::size_t q = first; q >= 2 && s[q - 1].text == "::"; q -= 2) {
                std::size_t k = q - 2;
                if (s[k].text == ">") {
                    // A class template's arguments: Foo<T>::bar.
                    int depth = 0;
                    for (;; --k) {
                        if (s[k].text == ">") ++depth;
                        else if (s[k].text == "<" && --depth == 0) break;
                        // k is unsigned, so going below 0 would wrap round; a ">" without its "<"
                        // is given up instead.
                        if (k == 0) return false;
                    }
                    if (k == 0) return false;
                    --k;
                }
                if (s[k].kind != Token::Ident) break;
                qualifiers.insert(qualifiers.begin(), s[k].text);
                q = k + 2;
                first = k;
            }
            // A call of a macro at namespace scope has no return type before
            // its name; a constructor or destructor defined outside its class
            // is qualified.
            if (first == SkipPrefixes(s, 0) && qualifiers.empty()) return false;
            head.name = (destructor ? "~" : "") + name;
            head.qualifiers = std::move(qualifiers);
            for (std::size_t b = 0; b < first; ++b)
                if (s[b].text == "static") head.isStatic = true;
            return true;
        }
    }
    return false;
}

// The class that a statement ending in '{' opens, if it is a class head.
bool FindClassHead(const std::vector<Token>& s, std::string& name) {
    // Reads the name after class, struct or union, qualified if need be: "struct A::B {" gives
    // A::B, and "class Foo final : Bar {" stops after Foo because no "::" follows. A type without
    // a name gives false.
    std::size_t i = SkipPrefixes(s, 0);
    if (i >= s.size() || (s[i].text != "class" && s[i].text != "struct" && s[i].text != "union")) return false;
    ++i;
    for (;;) {
        i = SkipPrefixes(s, i);
        if (i + 1 < s.size() && s[i].text == "alignas") i = SkipGroup(s, i + 1, "(", ")");
        else break;
    }
    name.clear();
    while (i < s.size() && s[i].kind == Token::Ident) {
        name += s[i].text;
        if (i + 1 < s.size() && s[i + 1].text == "::") {
            name += "::";
            i += 2;
        } else {
            ++i;
            break;
        }
    }
    // No parameter list before the body: "struct X f() {" is a function.
    for (std::size_t k = i; k < s.size(); ++k)
        if (s[k].text == "(") return false;
    return !name.empty();
}

// Empty parts are left out, so an unnamed scope leaves no stray "::": {"a", "", "f"} becomes a::f.
std::string Join(const std::vector<std::string>& parts) {
    std::string joined;
    for (const std::string& p : parts) {
        if (p.empty()) continue;
        if (!joined.empty()) joined += "::";
        joined += p;
    }
    return joined;
}

}  // namespace

// Gathers tokens into a statement until a "{", "}" or ";" decides what it was. Namespaces and
// extern "C" blocks are entered and kept on the scopes stack; class and function bodies are jumped
// over whole. Members and nested classes inside a class body are therefore not recorded, just the
// class itself.
TFileFacts ScanFile(std::string_view text) {
    TFileFacts facts;
    const std::vector<Token> tokens = Tokenize(Clean(text, facts.includes));

    struct Scope {
        std::string name;  // empty: anonymous or extern "C", which adds no name
        bool internal;
    };
    std::vector<Scope> scopes;
    auto scopeName = [&](const std::vector<std::string>& more) {
        std::vector<std::string> parts;
        for (const Scope& sc : scopes) parts.push_back(sc.name);
        parts.insert(parts.end(), more.begin(), more.end());
        return Join(parts);
    };
    // One unnamed namespace anywhere around a function is enough to keep it out of the facts,
    // since other files cannot refer to it.
    auto internal = [&] { return std::any_of(scopes.begin(), scopes.end(), [](const Scope& sc) { return sc.internal; }); };

    std::vector<Token> statement;
    // Set from the end of a class body to the next ";". What stands between, such as a variable
    // declared along with the class, is not collected, so it cannot be taken for a function.
    bool afterClassBody = false;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const Token& t = tokens[i];
        if (t.text == "{") {
            if (afterClassBody) {
                // A brace here belongs to such a variable's initializer, not to a new scope.
                i = SkipGroup(tokens, i, "{", "}") - 1;
                continue;
            }
            std::size_t s = 0;
            if (!statement.empty() && statement[0].text == "inline") s = 1;
            if (statement.size() > s && statement[s].text == "namespace") {
                std::vector<std::string> parts;
                for (std::size_t k = s + 1; k < statement.size(); ++k)
                    if (statement[k].kind == Token::Ident) parts.push_back(statement[k].text);
                // "namespace a::b {" pushes a single scope named a::b, because a single "}" closes
                // it. With no name the scope is internal.
                scopes.push_back({Join(parts), parts.empty()});
                statement.clear();
                continue;
            }
            // Clean keeps text literals as "" for this test: extern "C" { opens a scope that adds
            // nothing to the names within.
            if (statement.size() == 2 && statement[0].text == "extern" && statement[1].kind == Token::Text) {
                scopes.push_back({"", false});
                statement.clear();
                continue;
            }
            std::string className;
            FunctionHead head;
            const std::size_t end = SkipGroup(tokens, i, "{", "}");
            if (FindClassHead(statement, className)) {
                facts.classes.push_back(scopeName({className}));
                afterClassBody = true;
            } else if (FindFunctionHead(statement, head)) {
                if (!head.isStatic && !internal()) {
                    std::vector<std::string> parts = head.qualifiers;
                    parts.push_back(head.name);
                    facts.definedFunctions.push_back(scopeName(parts));
                    // A function defined without qualifiers also declares itself. This is how a
                    // function with its body in a header gets into that header's declarations.
                    if (head.qualifiers.empty()) facts.declaredFunctions.push_back(scopeName(parts));
                }
                // No ";" follows a function's body, so the statement must be ended here or the
                // next one would be glued to it.
                statement.clear();
            }
            // Any other block (an enum's values, an initializer) is part of
            // the statement, which goes on to its ';'.
            i = end - 1;
            continue;
        }
        // Other groups were skipped together with their closing brace, so a "}" that arrives here
        // closes a namespace or an extern "C" block.
        if (t.text == "}") {
            if (!scopes.empty()) scopes.pop_back();
            statement.clear();
            afterClassBody = false;
            continue;
        }
        if (t.text == ";") {
            FunctionHead head;
            // A qualified name is not counted as a new declaration, since what it names has to be
            // declared elsewhere already.
            if (!afterClassBody && FindFunctionHead(statement, head) && head.qualifiers.empty() && !head.isStatic &&
                !internal())
                facts.declaredFunctions.push_back(scopeName({head.name}));
            statement.clear();
            afterClassBody = false;
            continue;
        }
        if (!afterClassBody) statement.push_back(t);
    }
    return facts;
}

namespace {

// "a/b/c.h" gives "a/b", and a path without a slash gives an empty folder.
std::string Folder(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string WithoutExtension(const std::string& path) { return path.substr(0, path.rfind('.')); }

bool IsHeader(const std::string& path) { return path.size() > 2 && path.compare(path.size() - 2, 2, ".h") == 0; }

// Resolves "." and ".." by text alone, without looking at the disk: "a/b/../c.h" becomes "a/c.h".
// File paths and include candidates both go through it, so they can be compared as strings.
std::string Normal(const std::string& path) {
    return std::filesystem::path(path).lexically_normal().generic_string();
}

}  // namespace

// Runs in fixed steps: the facts of all files, then the index of what headers declare, then the
// unit of each file, then the edges. The edges need unitOf to be complete, because an include can
// lead to a file that comes later in the list.
TUnitGraph BuildUnitGraph(const std::vector<TTreeFile>& files) {
    std::map<std::string, TFileFacts> facts;
    std::set<std::string> headers;
    for (const TTreeFile& f : files) {
        facts[f.path] = ScanFile(f.text);
        if (IsHeader(f.path)) headers.insert(f.path);
    }

    // Where each free function is declared and each class defined.
    std::map<std::string, std::set<std::string>> declaredIn, classIn;
    // Maps B to the headers that define a::B or any other class whose last name is B.
    std::map<std::string, std::set<std::string>> classBySimpleName;
    for (const std::string& h : headers) {
        for (const std::string& f : facts[h].declaredFunctions) declaredIn[f].insert(h);
        for (const std::string& c : facts[h].classes) {
            classIn[c].insert(h);
            classBySimpleName[c.substr(c.rfind(':') == std::string::npos ? 0 : c.rfind(':') + 1)].insert(h);
        }
    }

    // The headers that a source's definition implements, and why.
    struct Implemented {
        std::string header;
        std::string why;
    };
    // For a::B::c the prefixes a and a::B are looked up as classes in turn, and the first hit
    // decides. If neither is a class, the whole name is looked up as a free function. The result
    // is empty when no header that was read declares it.
    auto implements = [&](const std::string& source, const std::string& defined) {
        std::vector<Implemented> found;
        // A member: the outermost class among the name's qualifiers.
        std::vector<std::string> parts;
        std::size_t start = 0;
        for (std::size_t p = defined.find("::"); p != std::string::npos; p = defined.find("::", start)) {
            parts.push_back(defined.substr(start, p - start));
            start = p + 2;
        }
        parts.push_back(defined.substr(start));
        for (std::size_t k = 1; k < parts.size(); ++k) {
            std::vector<std::string> prefix(parts.begin(), parts.begin() + static_cast<std::ptrdiff_t>(k));
            const std::string cls = Join(prefix);
            auto hit = classIn.find(cls);
            const std::set<std::string>* where = hit != classIn.end() ? &hit->second : nullptr;
            // A class named without its namespaces (after "using").
            if (!where && k == 1) {
                auto simple = classBySimpleName.find(cls);
                // Used just when a single header defines a class of that name; with two or more it
                // would be a guess which one is meant.
                if (simple != classBySimpleName.end() && simple->second.size() == 1) where = &simple->second;
            }
            if (where) {
                for (const std::string& h : *where)
                    found.push_back({h, h + " declares class " + cls + ", whose member " + parts.back() + " " +
                                            source + " defines"});
                return found;
            }
        }
        auto hit = declaredIn.find(defined);
        if (hit != declaredIn.end())
            for (const std::string& h : hit->second)
                found.push_back({h, h + " declares " + defined + ", which " + source + " defines"});
        return found;
    };

    // The unit of every file.
    std::map<std::string, std::string> unitOf;
    for (const TTreeFile& f : files)
        if (IsHeader(f.path)) unitOf[f.path] = WithoutExtension(f.path);
    for (const TTreeFile& f : files) {
        if (IsHeader(f.path)) continue;
        // A source with a header of the same path and stem belongs to that header's unit, whatever
        // else it defines.
        const std::string own = WithoutExtension(f.path) + ".h";
        if (headers.count(own)) {
            unitOf[f.path] = WithoutExtension(f.path);
            continue;
        }
        // Otherwise the source joins the header for which it defines the most functions. If it
        // implements none, it becomes a unit of its own.
        std::map<std::string, int> count;
        for (const std::string& d : facts[f.path].definedFunctions)
            for (const Implemented& im : implements(f.path, d)) ++count[im.header];
        std::string best;
        int most = 0;
        // Ties go to the header included first.
        for (const std::string& inc : facts[f.path].includes)
            for (const std::string& candidate : {Normal(Folder(f.path) + "/" + inc), Normal(inc)}) {
                auto c = count.find(candidate);
                // The strict > is what settles ties: with two functions from a.h and two from b.h,
                // the one included first stays.
                if (c != count.end() && c->second > most) {
                    best = candidate;
                    most = c->second;
                }
            }
        // Takes in headers that the source does not include directly; they must have a higher
        // count to win.
        for (const auto& [h, n] : count)
            if (n > most) {
                best = h;
                most = n;
            }
        unitOf[f.path] = best.empty() ? WithoutExtension(f.path) : WithoutExtension(best);
    }

    TUnitGraph graph;
    std::set<std::string> units;
    for (const auto& [file, unit] : unitOf) units.insert(unit);
    graph.units.assign(units.begin(), units.end());
    std::set<std::pair<std::string, std::string>> seen;
    auto addEdge = [&](const std::string& from, const std::string& to, const std::string& why) {
        // Edges inside a unit are dropped, and of several reasons for the same pair the first one
        // found is kept.
        if (from == to || !seen.insert({from, to}).second) return;
        graph.edges.push_back({from, to, why});
    };
    for (const TTreeFile& f : files) {
        for (const std::string& inc : facts[f.path].includes) {
            // An include is tried relative to the including file's folder first and then from the
            // root. The first header that exists wins, and includes of files that were not read
            // add no edge.
            for (const std::string& candidate : {Normal(Folder(f.path) + "/" + inc), Normal(inc)}) {
                if (!headers.count(candidate)) continue;
                addEdge(unitOf[f.path], unitOf[candidate], f.path + " includes " + candidate);
                break;
            }
        }
        if (IsHeader(f.path)) continue;
        // The edge runs from the declaring header's unit to the defining one, since whoever uses
        // the header needs that source as well. If a.h declares f and b.cpp, which has its own
        // b.h, defines it, then a depends on b; with b.cpp including a.h the two form a circle.
        for (const std::string& d : facts[f.path].definedFunctions)
            for (const Implemented& im : implements(f.path, d)) addEdge(unitOf[im.header], unitOf[f.path], im.why);
    }
    return graph;
}

std::vector<TUnitCircle> FindCircles(const TUnitGraph& graph) {
    // Holds pointers into graph.edges, which stay good because the graph is const here. Looking up
    // a unit without edges adds an empty list, and a std::map keeps references to its other
    // entries valid when that happens in the middle of a loop.
    std::map<std::string, std::vector<const TUnitEdge*>> out;
    for (const TUnitEdge& e : graph.edges) out[e.from].push_back(&e);

    // Tarjan's strongly connected components.
    std::map<std::string, int> index, low;
    std::set<std::string> onStack;
    std::vector<std::string> stack;
    std::vector<std::vector<std::string>> components;
    int next = 0;
    // index is the order of the first visit, and low is the smallest index known to be reachable
    // through units still on the stack. Units already taken off belong to a finished component and
    // must not lower it.
    std::function<void(const std::string&)> visit = [&](const std::string& v) {
        index[v] = low[v] = next++;
        stack.push_back(v);
        onStack.insert(v);
        for (const TUnitEdge* e : out[v]) {
            if (!index.count(e->to)) {
                visit(e->to);
                low[v] = std::min(low[v], low[e->to]);
            } else if (onStack.count(e->to)) {
                low[v] = std::min(low[v], index[e->to]);
            }
        }
        // When the two are equal, v is the first visited unit of its component, and the component
        // is exactly what lies on the stack from v upwards.
        if (low[v] != index[v]) return;
        std::vector<std::string> component;
        std::string w;
        do {
            w = stack.back();
            stack.pop_back();
            onStack.erase(w);
            component.push_back(w);
        } while (w != v);
        // A single unit is no circle.
        if (component.size() > 1) components.push_back(std::move(component));
    };
    for (const std::string& u : graph.units)
        if (!index.count(u)) visit(u);

    std::vector<TUnitCircle> circles;
    for (std::vector<std::string>& component : components) {
        // Sorting makes the starting unit, and with it the printed path, independent of the order
        // in which the search took the units off the stack.
        std::sort(component.begin(), component.end());
        const std::set<std::string> members(component.begin(), component.end());
        // The shortest way from the first unit back to it, inside the set.
        const std::string& start = component.front();
        std::map<std::string, const TUnitEdge*> cameBy;
        std::vector<std::string> frontier = {start};
        const TUnitEdge* closing = nullptr;
        // Goes outwards one step per round, so the first edge found back to start closes a
        // shortest circle. One must exist, since each unit of a component can reach the others.
        while (!closing && !frontier.empty()) {
            std::vector<std::string> further;
            for (const std::string& v : frontier) {
                for (const TUnitEdge* e : out[v]) {
                    if (!members.count(e->to)) continue;
                    if (e->to == start) {
                        closing = e;
                        break;
                    }
                    if (cameBy.count(e->to)) continue;
                    // Keeps the first edge that reached each unit, which lies on a shortest way
                    // from start.
                    cameBy[e->to] = e;
                    further.push_back(e->to);
                }
                if (closing) break;
            }
            frontier.swap(further);
        }
        // The units list the whole component, while the path may pass through just some of them.
        // The component is copied, not moved, because start still refers into it.
        TUnitCircle circle{component, {}};
        // Follows the edges backwards from the closing one. For a -> b -> c -> a it takes c -> a,
        // then b -> c, then a -> b, which leaves start and ends the loop; inserting at the front
        // restores the order.
        for (const TUnitEdge* e = closing; e; e = e->from == start ? nullptr : cameBy[e->from])
            circle.path.insert(circle.path.begin(), *e);
        circles.push_back(std::move(circle));
    }
    return circles;
}

// Reads the .h and .cpp files directly in each folder, without going into subfolders. Paths are
// stored relative to root, the form in which BuildUnitGraph looks up includes.
std::vector<TTreeFile> ReadFolders(const std::string& root, const std::vector<std::string>& folders) {
    std::vector<TTreeFile> files;
    for (const std::string& folder : folders) {
        const std::filesystem::path dir = std::filesystem::path(root) / folder;
        if (!std::filesystem::is_directory(dir)) throw std::runtime_error("no folder " + dir.string());
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            const std::string ext = entry.path().extension().string();
            if (entry.is_regular_file() && (ext == ".h" || ext == ".cpp")) names.push_back(entry.path().filename());
        }
        // The order of a directory_iterator is unspecified; sorting gives the same edges and
        // reasons on each run.
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            std::ifstream in(dir / name, std::ios::binary);
            std::ostringstream text;
            text << in.rdbuf();
            // A file that could not be opened leaves the stream failed, and the whole run stops
            // rather than working on an incomplete graph.
            if (!in) throw std::runtime_error("cannot read " + (dir / name).string());
            files.push_back({Normal(folder + "/" + name), text.str()});
        }
    }
    return files;
}
