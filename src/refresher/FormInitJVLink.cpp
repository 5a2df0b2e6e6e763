/*
 * Fetches a fixed list of data kinds through JV-Link, one after another, and writes failures to an
 * error stream. FormCreate sets the link up once; for each kind OpenChikuseki then opens the data
 * and polls WaitDownload until the link's status reaches DownloadCount, and CloseJVLink runs
 * before the next kind. Link results are folded into the rc codes, while FailureText carries the
 * detail from the failing step to Fail.
 */
#include "refresher/FormInitJVLink.h"

#include <QCoreApplication>
#include <ostream>

#include "datalink/ClassJVImport.h"
#include "frame/UnitGeneral.h"
#include "platform/Clock.h"
#include "platform/ResultCodes.h"

namespace refresher {
using twrt::LinkKind;
namespace linkrc = twrt::linkrc;

namespace {

void PumpMessages() {
  if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

std::string ExceptionText(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    return std::string("exception: ") + ex.what();
  } catch (...) {
    return "exception";
  }
}

}  // namespace

TfrmInitJVLink::TfrmInitJVLink(std::ostream& errors) : errors_(errors) {}
TfrmInitJVLink::~TfrmInitJVLink() = default;

void TfrmInitJVLink::Fail(const std::string& what, int code) {
  ++Failures;
  errors_ << "TurfwrightService: " << what << ": " << code;
  if (!FailureText.empty()) errors_ << " (" << FailureText << ")";
  errors_ << std::endl;
}

void TfrmInitJVLink::FormCreate() {
  std::string fromTime;
  try {
    JVLinkModuleMain = twrt::dataLinks().create(LinkKind::JVLink);
    InitText = twrt::linkInitText(LinkKind::JVLink, "Ver.1.0.0");
    JVLinkModuleMain->init(InitText);
    // Taken once, so every kind is fetched from the same moment however long the earlier downloads
    // take.
    fromTime = twrt::fmt::ymdhns(twrt::now().addDays(-kFetchDays));
  } catch (...) {
    FailureText = ExceptionText(std::current_exception());
    Fail("JV-Link", rc::Exception);
    return;
  }
  for (const char* kind : kDataKinds) {
    FailureText.clear();
    int result;
    try {
      result = OpenChikuseki(kind, fromTime, kFetchOption);
      CloseJVLink();
    } catch (...) {
      // The download wait or the close raised.
      result = rc::Exception;
      FailureText = ExceptionText(std::current_exception());
      // The exception may have come from the wait, before the close above ran, so the link is
      // closed here; a second exception is dropped to let the remaining kinds run.
      try {
        CloseJVLink();
      } catch (...) {
      }
    }
    // A kind without data in the period is a normal result and is not counted.
    if (result != rc::Ok && result != rc::NotFound) Fail(kind, result);
  }
}

int TfrmInitJVLink::OpenChikuseki(const std::string& dataSpec, const std::string& fromTime, int option) {
  FailureText.clear();
  ReadCount = DownloadCount = 0;
  LastFileTimestamp.clear();
  int r;
  try {
    JVLinkModuleMain->init(InitText);
    r = JVLinkModuleMain->open(dataSpec, fromTime, option, ReadCount, DownloadCount, LastFileTimestamp);
  } catch (...) {
    FailureText = ExceptionText(std::current_exception());
    try {
      JVLinkModuleMain->init(InitText);
    } catch (...) {
    }
    return rc::Exception;
  }
  if (r != linkrc::Ok) {
    FailureText = "open " + std::to_string(r);
  } else if (DownloadCount != 0) {
    const int64_t deadline = twrt::now().toMsecs() + int64_t{kDownloadLimitSecs} * 1000;
    // The limit is tested only after a poll that returned 1, so a download found complete is
    // accepted even past the deadline. An exception from a poll is not caught here but in
    // FormCreate.
    while ((r = WaitDownload()) == 1) {
      if (twrt::now().toMsecs() >= deadline) {
        JVLinkModuleMain->cancel();
        FailureText = "download not finished after " + std::to_string(kDownloadLimitSecs / 60) + " minutes";
        return rc::Cancelled;
      }
      WaitWithMessages(kDownloadPollMsecs);
    }
    // A status of -1 is a failed poll, not a kind without data.
    if (r == linkrc::NoData) r = rc::Invalid;
  }
  if (r == linkrc::Ok) return rc::Ok;
  if (r == linkrc::NoData) return rc::NotFound;
  if (TJVImport::IsDownloadError(r)) return rc::DownloadError;
  return rc::Invalid;
}

int TfrmInitJVLink::WaitDownload() {
  PumpMessages();
  const int status = JVLinkModuleMain->status();
  int r;
  if (status < 0) {
    r = status;
    FailureText = "status " + std::to_string(status);
  } else if (status > DownloadCount) {
    r = rc::Invalid;
    FailureText = "status " + std::to_string(status) + " of " + std::to_string(DownloadCount) + " files";
  } else {
    // With DownloadCount 5, status 3 gives 1 and status 5 gives 0; 6 was already turned into an
    // error above.
    r = status < DownloadCount ? 1 : 0;
  }
  PumpMessages();
  return r;
}

int TfrmInitJVLink::CloseJVLink() { return JVLinkModuleMain->close(); }

}  // namespace refresher
