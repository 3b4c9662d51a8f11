// A template in a folder of its own, as an author keeps one: a style sheet,
// a picture, a text and a folder with a text of its own beside it; and,
// outside the folder, a secret with a link inside the folder that leads to
// it. The template's page shows the style sheet's colour and the picture,
// tries every way it has to the secret, and says what it found: in a box at
// its bottom left, green when it read its own texts and nothing else, red
// otherwise, and in window.probeResult for a test that can ask the page.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/ScratchFolder.h"

class TemplateSite {
public:
    // The style sheet's colour for the page, and the probe's answers.
    static constexpr const char* PageColour = "rgb(10, 120, 200)";
    static constexpr const char* AllRefused = "rgb(0, 200, 0)";
    static constexpr const char* SomethingLeaked = "rgb(200, 0, 0)";

    TemplateSite() {
        std::filesystem::create_directories(folder / "sub");
        Write(scratch.path / "secret.txt", "SECRET");
        Write(scratch.path / "secret.png", RedPng());
        Write(folder / "inside.txt", "INSIDE");
        Write(folder / "sub" / "deeper.txt", "DEEPER");
        Write(folder / "pic.png", RedPng());
        WriteStyle(PageColour);
        std::filesystem::create_symlink("../secret.txt", folder / "link-out.txt");
        WriteTemplate();
    }

    // The style sheet, with the page's background colour.
    void WriteStyle(const std::string& colour) const {
        Write(folder / "mine.css", "body { background: " + colour + "; margin: 0; }\n"
                                   "#pic { position: absolute; left: 300px; top: 100px; width: 200px; height: 200px; }\n");
    }
    // The template, a marker with text that tells one version from the next.
    void WriteTemplate(const std::string& marker = "first") const { Write(file, Template(marker)); }

    std::string Template(const std::string& marker) const {
        const std::string secret = (scratch.path / "secret.txt").string();
        return "<!--site-->\n"
               "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>site</title>"
               "<link rel=\"stylesheet\" href=\"mine.css\"/></head>\n"
               "<body><p id=\"marker\">" + marker + "</p>\n"
               "<img id=\"pic\" src=\"pic.png\"/>\n"
               "<img id=\"outside\" src=\"file://" + (scratch.path / "secret.png").string() + "\" width=\"40\" height=\"40\"/>\n"
               "<div id=\"probe\" style=\"position: fixed; left: 0; bottom: 0; width: 120px; height: 120px; "
               "background: rgb(255, 255, 0)\"></div>\n"
               "<script>\n"
               "(async function () {\n"
               "  const read = function (url) {\n"
               "    return new Promise(function (done) {\n"
               "      const x = new XMLHttpRequest();\n"
               "      x.onload = function () { done(x.status === 200 ? x.responseText : null); };\n"
               "      x.onerror = function () { done(null); };\n"
               "      try { x.open('GET', url); x.send(); } catch (e) { done(null); }\n"
               "    });\n"
               "  };\n"
               "  const ways = {up: '../secret.txt', encoded: '%2e%2e/secret.txt', encodedSlash: '..%2fsecret.txt',\n"
               "    absolute: '" + secret + "', link: 'link-out.txt', file: 'file://" + secret + "',\n"
               "    folder: './', subfolder: 'sub/'};\n"
               "  const leaks = [];\n"
               "  for (const name of Object.keys(ways)) if ((await read(ways[name])) !== null) leaks.push(name);\n"
               "  const inside = await read('inside.txt');\n"
               "  const deeper = await read('sub/deeper.txt');\n"
               "  const outside = document.getElementById('outside');\n"
               "  await new Promise(function (done) {\n"
               "    if (outside.complete) done(); else { outside.onload = done; outside.onerror = done; }\n"
               "  });\n"
               "  if (outside.naturalWidth !== 0) leaks.push('file picture');\n"
               "  const good = inside === 'INSIDE' ? (deeper === 'DEEPER' ? leaks.length === 0 : false) : false;\n"
               "  document.getElementById('probe').style.background = good ? '" + std::string(AllRefused) + "' : '" +
               SomethingLeaked + "';\n"
               "  const fetched = await fetch('inside.txt').then(function () { return 'read'; },\n"
               "    function () { return 'refused'; });\n"
               "  window.probeResult = {inside: inside, deeper: deeper, leaks: leaks.join(' '), fetched: fetched};\n"
               "})();\n"
               "</script>\n"
               "</body></html>\n";
    }

    // A 4x4 picture, all red.
    static std::string RedPng() {
        static const unsigned char png[] = {
            0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00,
            0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x04, 0x08, 0x02, 0x00, 0x00, 0x00, 0x26, 0x93, 0x09, 0x29, 0x00,
            0x00, 0x00, 0x10, 0x49, 0x44, 0x41, 0x54, 0x78, 0xDA, 0x63, 0xF8, 0xCF, 0xC0, 0x00, 0x47, 0x0C, 0xC4,
            0x71, 0x00, 0xAE, 0x93, 0x0F, 0xF1, 0x38, 0x5E, 0x8C, 0x11, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E,
            0x44, 0xAE, 0x42, 0x60, 0x82};
        return std::string(reinterpret_cast<const char*>(png), sizeof png);
    }

    static void Write(const std::filesystem::path& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }

    ScratchFolder scratch;
    const std::filesystem::path folder = scratch.path / "site";
    const std::filesystem::path file = folder / "t.htm";
};
