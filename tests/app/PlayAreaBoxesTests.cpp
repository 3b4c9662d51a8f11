// The lines of --run areas: each play area of the template with the place
// of its div's start tag, found in the template's text, and its box in the
// page, rounded; and the boxes as the page's script gives them.
#include "app/PlayAreaBoxes.h"

#include <gtest/gtest.h>

namespace {

TEST(AreaLines, NameThePlaceOfEachDivsStartTagAndItsRoundedBox) {
    const std::vector<std::string> text = {
        "<html><body>",                                                            // 1
        "  <div id=\"TSPLAYAREAA\"></div><div class=\"x\" id='TSPLAYAREAB'/>",     // 2
        "<!-- <div id=\"TSPLAYAREAA\"> --><div data-id=\"TSPLAYAREAZ\"",         // 3
        "   id = \"TSPLAYAREAC\">",                                                // 4
        "\xE6\xA8\xA1\xE6\x9D\xBF<div id=\"TSPLAYAREAA\"/>",                       // 5
        "<divx id=\"TSPLAYAREAQ\"/><div\tid=\"TSPLAYAREAD\"/>",                   // 6
    };
    const std::vector<TPlayAreaPlace> places = {
        {"A", 2}, {"B", 2}, {"C", 4}, {"A", 5}, {"D", 6}, {"E", 9}, {"F", 0},
    };
    const std::vector<TAreaBox> boxes = {
        {"A", 0.5, 1.49, 100.5, 20.4},  {"B", 10, 20, 30, 40}, {"C", -3.6, 0, 0, 0},
        {"A", 7, 8, 9, 10},             {"E", 1, 2, 3, 4},     {"F", 5, 6, 7, 8},
    };
    EXPECT_EQ(AreaLines(places, text, boxes),
              "A\t2\t3\t1\t1\t101\t20\n"
              "B\t2\t31\t10\t20\t30\t40\n"
              "C\t3\t32\t-4\t0\t0\t0\n"
              "A\t5\t3\t7\t8\t9\t10\n"
              "D\t6\t25\t\t\t\t\n"
              "E\t9\t0\t1\t2\t3\t4\n"
              "F\t0\t0\t5\t6\t7\t8\n");
}

TEST(AreaBoxes, AreReadFromTheScriptsLines) {
    const std::vector<TAreaBox> boxes = ReadAreaBoxes("0.5\t1\t1920\t90.25\tScore\tBoard\n"
                                                      "not a box\n"
                                                      "1\t2\t3\t4\t\n");
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].name, "Score\tBoard");
    EXPECT_EQ(boxes[0].x, 0.5);
    EXPECT_EQ(boxes[0].height, 90.25);
    EXPECT_EQ(boxes[1].name, "");
    EXPECT_EQ(boxes[1].width, 3);
    EXPECT_TRUE(ReadAreaBoxes("").empty());
}

}  // namespace
