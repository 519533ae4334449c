#pragma once

#include "core/components/seams/clipboard.h"
#include "core/components/seams/date_picker.h"
#include "core/components/seams/file_dialogs.h"
#include "core/components/seams/image_picker.h"
#include "core/components/seams/print_dialog.h"
#include "core/components/seams/url_opener.h"

namespace kordavel {

class Clock;

// What screens reach of the platform, each by reference: the real dialogs in the application,
// doubles in the tests (tests/support/seam_doubles.h).
struct ScreenSeams {
    PrintDialog& print;
    FileDialogs& files;
    ImagePicker& images;
    DatePicker& dates;
    UrlOpener& urls;
    Clipboard& clipboard;
    Clock& clock;
};

// The Qt implementations, owned together (by the application root).
class QtScreenSeams {
  public:
    explicit QtScreenSeams(Clock& clock) : _clock(clock), _images(_files) {}
    QtScreenSeams(const QtScreenSeams&) = delete;
    QtScreenSeams& operator=(const QtScreenSeams&) = delete;

    ScreenSeams seams() { return {_print, _files, _images, _dates, _urls, _clipboard, _clock}; }

  private:
    Clock& _clock;
    QtPrintDialog _print;
    QtFileDialogs _files;
    QtImagePicker _images;
    QtDatePicker _dates;
    QtUrlOpener _urls;
    QtClipboard _clipboard;
};

}  // namespace kordavel
