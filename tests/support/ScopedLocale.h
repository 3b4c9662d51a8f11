// Switches the calling thread to a named locale for the life of the object.
#pragma once

#include <clocale>
#include <locale.h>

class ScopedLocale {
public:
    explicit ScopedLocale(const char* name) : locale_(newlocale(LC_ALL_MASK, name, static_cast<locale_t>(0))) {
        if (locale_) previous_ = uselocale(locale_);
    }
    ~ScopedLocale() {
        if (locale_) {
            uselocale(previous_);
            freelocale(locale_);
        }
    }
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;
    bool ok() const { return locale_ != static_cast<locale_t>(0); }

private:
    locale_t locale_;
    locale_t previous_ = LC_GLOBAL_LOCALE;
};

// Enters the locale for the rest of the test, or skips the test when the
// machine lacks it (scripts/test creates the ones the suites use).
#define USE_LOCALE(name)                                                                   \
    ScopedLocale scoped_locale_(name);                                                     \
    if (!scoped_locale_.ok()) GTEST_SKIP() << "locale " << (name) << " is not installed; " \
                                           << "scripts/test creates it with localedef"
