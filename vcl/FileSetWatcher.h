// A watcher of a set of files: a non-visual component that runs OnChange
// with the files of the set that changed on disk, once they have stayed as
// they are for Delay milliseconds.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "rtl/Classes.h"

// Sees each file of the set written in place, renamed over, removed, or
// made where there was none (a file the set names that does not exist yet
// is watched for its making), through one watch of the system's for all of
// them and their folders. A burst of changes within Delay runs OnChange
// once, with every file that changed meanwhile, in the order of the set.
// OnChange runs as a queued handler (vcl/Handlers.h).
class TFileSetWatcher : public TComponent {
public:
    explicit TFileSetWatcher(TComponent* owner);
    ~TFileSetWatcher() override;

    // The files watched, as file-system paths; none: nothing is watched.
    const std::vector<std::string>& Files() const;
    void SetFiles(std::vector<std::string> paths);

    static constexpr int DefaultDelay = 200;

    // At the first change: OnChange runs as soon as the message loop is
    // free, without the delay; changes before it runs join it. Off by
    // default.
    void SetAtFirstChange(bool atFirstChange);

    using TChangeEvent = std::function<void(const std::vector<std::string>& changed)>;
    void SetOnChange(TChangeEvent handler);

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
};
