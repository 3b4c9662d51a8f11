// The problems of a page in the preview, told as diagnostic lines that
// editors and build logs read:
//
//   t.htm:12:5: warning: lgoo.png: no such file in the template's folder
//   app.js:3: error: Uncaught ReferenceError: x is not defined
//
// No window is needed here: the preview gives what its view saw.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "template/TemplateFile.h"
#include "vcl/core/PageEvents.h"

class TPageProblems {
public:
    // A new page, rendered from the template file, whose text is read now;
    // page: the page as it was written for the view, in UTF-8 (for the line
    // of a script of its own). The problems of the page before are
    // forgotten.
    void NewPage(const TTemplateFile& file, std::string page);

    // Each gives the line that tells the problem, or nothing where there is
    // none (a file served, an info message) or it was told before.
    // A file of the folder the page asked for and did not get, named where
    // the template names it first.
    std::optional<std::string> FileUsed(const TPageFileUse& use);
    // A script's error or warning, at its own file and line; a script of
    // the page's own, at the template's line that holds the same text.
    std::optional<std::string> ScriptMessage(const TPageScriptMessage& message);
    // An address of the network that the page was not let load.
    std::optional<std::string> NetworkRefused(const std::string& url);
    // A link the user followed to a file of the folder that is not there.
    std::optional<std::string> MissingLink(const std::string& path);

    // What was told of the page so far, oldest first.
    const std::vector<std::string>& Lines() const { return lines_; }

    // Where text first stands in the template: its line, and its column in
    // characters, from 1; none where it does not.
    struct TPlace {
        int line = 0;
        int column = 0;
    };
    std::optional<TPlace> Find(std::string_view text) const;

    // A script written out in a text: the line its text begins on, the
    // lines it takes, its text.
    struct TScript {
        int line = 0;
        int lines = 1;
        std::string text;
    };

private:
    // A file and a place in it, 0 where unknown.
    struct TWhere {
        std::string file;
        int line = 0;
        int column = 0;
    };
    std::optional<std::string> Tell(const TWhere& where, bool error, const std::string& what);
    // The template and where text stands in it; the template alone where
    // text is not in it.
    TWhere PlaceOf(std::string_view text) const;

    std::string name_;
    std::vector<std::string> templateLines_;
    std::vector<std::string> pageLines_;
    std::vector<TScript> pageScripts_, templateScripts_;
    std::vector<std::string> lines_;
    std::set<std::string> told_;
};
