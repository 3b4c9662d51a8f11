// Collects what the process writes to stderr (file descriptor 2, so the
// toolkit's and the engine's threads too) for the life of the object.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

class CapturedStderr {
public:
    CapturedStderr() {
        Flush();
        char pattern[] = "/tmp/workbench-stderr-XXXXXX";
        file_ = mkstemp(pattern);
        path_ = pattern;
        saved_ = dup(2);
        dup2(file_, 2);
    }
    ~CapturedStderr() {
        Flush();
        dup2(saved_, 2);
        close(saved_);
        close(file_);
        unlink(path_.c_str());
    }
    CapturedStderr(const CapturedStderr&) = delete;
    CapturedStderr& operator=(const CapturedStderr&) = delete;

    // What was written so far.
    std::string Text() const {
        Flush();
        std::ifstream in(path_, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    static void Flush() {
        std::cerr.flush();
        std::fflush(stderr);
    }

    int file_ = -1;
    int saved_ = -1;
    std::string path_;
};
