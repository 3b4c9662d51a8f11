// The units of the program's folders and the way they depend on each other,
// read from the source text alone, and the circles among them.
//
// A unit is a header X.h with its source X.cpp in the same folder; a source
// without a header of its own belongs to the header it implements (the one
// whose free functions and class members it defines most), as
// xmldom/XMLDocument.cpp implements xmldom/XMLDoc.h; a header or a source
// that is neither is a unit by itself.
//
// Unit A depends on unit B when
//   - a file of A includes a header of B (#include "..."), or
//   - a header of A declares a free function that a source of B defines, or
//     a class whose member functions a source of B defines: A's declarations
//     need B to be linked, though no include says so.
//
// The reading is a scanner, not a compiler: it skips comments, texts and the
// preprocessor's lines (taking the quoted includes), and looks at what stands
// at namespace scope. Functions with internal linkage (static, or in an
// anonymous namespace) belong to their file and make no edge.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// What one file says at namespace scope. Names are qualified with their
// namespaces and classes ("xmldom::OpenTree::Use").
struct TFileFacts {
    // The quoted includes, as written.
    std::vector<std::string> includes;
    // Free functions declared, or defined inline, with external linkage.
    std::vector<std::string> declaredFunctions;
    // Functions defined with a body, with external linkage: free functions
    // and member functions defined outside their class.
    std::vector<std::string> definedFunctions;
    // Classes (and structs and unions) defined.
    std::vector<std::string> classes;
};

TFileFacts ScanFile(std::string_view text);

// A file of the tree, its path relative to the tree's top ("vcl/Form.cpp").
struct TTreeFile {
    std::string path;
    std::string text;
};

struct TUnitEdge {
    std::string from;
    std::string to;
    std::string why;  // e.g. "vcl/Form.cpp includes vcl/Controls.h"
};

struct TUnitGraph {
    // Units are named by their folder and base name: "vcl/Forms".
    std::vector<std::string> units;
    // One edge for each pair of units, with the first reason found.
    std::vector<TUnitEdge> edges;
};

TUnitGraph BuildUnitGraph(const std::vector<TTreeFile>& files);

// Every set of units that depend on each other in a circle: for each, the
// units in it (sorted) and one circle through them, edge by edge.
struct TUnitCircle {
    std::vector<std::string> units;
    std::vector<TUnitEdge> path;
};
std::vector<TUnitCircle> FindCircles(const TUnitGraph& graph);

// The .h and .cpp files directly in each folder (not below it), read from
// the tree at root.
std::vector<TTreeFile> ReadFolders(const std::string& root, const std::vector<std::string>& folders);
