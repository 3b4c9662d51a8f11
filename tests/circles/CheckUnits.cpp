// unit_circles ROOT FOLDER...: reads the units of the folders (see
// UnitGraph.h) and fails, naming each circle edge by edge, when units depend
// on each other in a circle.
#include <exception>
#include <iostream>

#include "tests/circles/UnitGraph.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: unit_circles ROOT FOLDER...\n";
        return 2;
    }
    try {
        const std::vector<TTreeFile> files = ReadFolders(argv[1], std::vector<std::string>(argv + 2, argv + argc));
        const TUnitGraph graph = BuildUnitGraph(files);
        const std::vector<TUnitCircle> circles = FindCircles(graph);
        for (const TUnitCircle& circle : circles) {
            std::cout << "circle of " << circle.units.size() << " units:";
            for (const std::string& unit : circle.units) std::cout << ' ' << unit;
            std::cout << '\n';
            for (const TUnitEdge& edge : circle.path)
                std::cout << "  " << edge.from << " -> " << edge.to << ": " << edge.why << '\n';
        }
        std::cout << files.size() << " files, " << graph.units.size() << " units, " << graph.edges.size()
                  << " dependencies, " << circles.size() << (circles.size() == 1 ? " circle" : " circles") << '\n';
        return circles.empty() ? 0 : 1;
    } catch (const std::exception& e) {
        std::cerr << "unit_circles: " << e.what() << '\n';
        return 2;
    }
}
