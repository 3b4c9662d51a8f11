// A file watcher: a non-visual component that runs OnChange once the file it
// watches has changed on disk and then stayed as it is for Delay
// milliseconds, so that a burst of changes (an editor saving in steps) runs
// it once. It sees a file written in place, a new file renamed over it (as
// many editors save), and a file removed and made again; it watches the
// file's folder for that. While that folder is gone (removed, or not made
// yet) it watches the nearest folder above it that exists, until the folder
// is back. Changes to other files of the folder are not changes of the file.
//
// OnChange runs as a queued handler (QueueHandler, vcl/Handlers.h):
// never inside another handler or the error box it shows; changes meanwhile
// run it once, afterwards.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "rtl/Classes.h"

class TFileWatcher : public TComponent {
public:
    explicit TFileWatcher(TComponent* owner);
    ~TFileWatcher() override;

    // The file watched, as a file-system path; empty: none.
    const std::string& FileName() const;
    void SetFileName(const std::string& path);

    static constexpr int DefaultDelay = 200;
    int Delay() const;

    // At the first change: a change runs OnChange as soon as the message
    // loop is free, without waiting for the file to stay as it is, for a
    // handler that hands the file to a render of its own which a newer
    // change supersedes; changes that come before it runs run it once. Off
    // by default. ReportWhenStill then waits for the file to stay as it is
    // for three times the delay, as long as a report waits in all otherwise.
    bool AtFirstChange() const;
    void SetAtFirstChange(bool atFirstChange);

    const TNotifyEvent& OnChange() const;
    void SetOnChange(TNotifyEvent handler);

    // Runs OnChange as a change of the file would, without the delay.
    void Notify();

    // For what OnChange found wrong with the file, which may have been read
    // while it was still being written: runs report (as a handler) once the
    // file has stayed as it was when OnChange last began for twice the delay
    // more; drops it when the file changes before that (the OnChange that
    // change brings reads it again), when OnChange runs again, or when
    // another file is watched.
    void ReportWhenStill(std::function<void()> report);

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
};
