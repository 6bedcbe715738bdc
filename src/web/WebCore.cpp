/*
 * Gives a web page the converter and the player's inspection of finished animations, with failures
 * handed back as box texts. A Conversion makes its checks when constructed and can then run once,
 * leaving the text to show in boxText_. The inspection calls keep nothing between them: each opens
 * its own reader inside Guarded, which turns an exception into an outcome that is not ok. The last
 * part wraps these results as plain JavaScript objects and binds them to the names the page uses.
 */
#include "web/WebCore.h"

#include <emscripten/bind.h>

#include <cstdlib>
#include <optional>
#include <utility>

#include "common/Text.h"
#include "common/Translate.h"
#include "convert/ConversionRun.h"
#include "convert/Startup.h"
#include "inspect/AniExtract.h"
#include "inspect/AniInfo.h"
#include "inspect/AniReport.h"
#include "inspect/PlaybackSchedule.h"
#include "output/AniReader.h"
#include "window/BoxText.h"
#include "window/HintedBoxes.h"

namespace tavrin::web {
namespace {

// Hears of each frame of a run and hands it to the page's callback; a false
// answer cancels the run.
class FrameRelay : public RunObserver {
 public:
  // Holds references only, so the run and the callback must outlive the relay; Convert keeps all
  // three within one call.
  FrameRelay(ConversionRun& run, const Conversion::FrameCallback& onFrame) : run_(run), onFrame_(onFrame) {}

  void FrameFinished(const FinishedFrame& frame) override {
    // Indexes count from 0 and the page counts frames done, so index 0 of 120 is told as 1 of 120.
    // An empty callback never cancels.
    if (onFrame_ && !onFrame_(frame.index + 1, frame.frameCount, frame.logLine)) run_.Cancel();
  }

 private:
  ConversionRun& run_;
  const Conversion::FrameCallback& onFrame_;
};

// Runs work, whose result is the outcome's text; a failure gives the error
// box's text.
template <typename Work>
Outcome Guarded(Work work) {
  try {
    return {true, work()};
  } catch (...) {
    // The text is made from the exception in flight, so this call has to stay inside the handler.
    return {false, CurrentErrorBoxText()};
  }
}

}  // namespace

// The last argument lets a later call replace the language chosen before.
void SetLanguage(const std::string& language) { ::setenv("LANGUAGE", language.empty() ? "C" : language.c_str(), 1); }

// A failed check does not throw to the page: it leaves ready_ false and the reason in boxText_,
// and the page asks for both.
Conversion::Conversion(std::string settingsPath, const std::string& encoding) : settingsPath_(std::move(settingsPath)) {
  std::optional<Charset> charset;
  if (!encoding.empty()) {
    charset = Charset::Named(encoding);
    // An unknown name ends here, before the settings file is read; an empty one never gets this
    // far and leaves charset unset.
    if (!charset) {
      boxText_ = ErrorBoxText(FormatText(Tr("unknown encoding '%1'"), encoding));
      return;
    }
  }
  std::vector<std::string> problems;
  try {
    // Fills splash_, which FrameCount and Convert use later. Failures come back in two ways, as an
    // exception or as a list of problems, and each has its own box.
    problems = PrepareRun(splash_, settingsPath_, UnloadableFrames::Stop, charset);
  } catch (...) {
    boxText_ = StartupErrorBox(CurrentErrorBoxText(), splash_);
    return;
  }
  if (!problems.empty()) {
    boxText_ = StartupProblemBox(problems, splash_, settingsPath_, charset);
    return;
  }
  ready_ = true;
}

std::string Conversion::Convert(const FrameCallback& onFrame) {
  if (!ready_ || ran_) return "cancelled";
  // Set before the work starts, so a failed or cancelled run cannot be repeated on this object. A
  // second call answers "cancelled" and leaves the first one's box text in place.
  ran_ = true;
  try {
    // One job keeps to the single thread this build has, the one the page's callback must be
    // called on.
    ConversionRun run(splash_, settingsPath_, RunOptions{.jobs = 1});
    FrameRelay relay(run, onFrame);
    run.Run(&relay);
    // Reached only when Run returned without throwing; a cancel or an error skips this and the
    // completion text.
    run.TakeReplaced().Remove();
    boxText_ = CompletionBox(run.CompletionMessage(), splash_);
    return "done";
  } catch (const RunCancelled&) {
    // A cancel is not an error: boxText_ stays empty, while any other exception fills it.
    return "cancelled";
  } catch (...) {
    boxText_ = CurrentErrorBoxText();
    return "failed";
  }
}

Outcome InspectSummary(const std::string& aniPath) {
  return Guarded([&] {
    AniReader reader(aniPath);
    return DescribeSummary(InspectAni(reader));
  });
}

Outcome Extract(const std::string& aniPath, const std::string& outDir, int lastFrameTicks) {
  return Guarded([&] {
    AniReader reader(aniPath);
    return std::to_string(ExtractAni(reader, outDir, lastFrameTicks));
  });
}

Outcome Report(const std::string& aniPath) {
  return Guarded([&] {
    AniReader reader(aniPath);
    return RenderAniReport(reader);
  });
}

Timetable Schedule(const std::string& aniPath, int lastFrameTicks) {
  Timetable table;
  // When the file cannot be read, starts stays empty and endTick and rows stay 0, so ok must be
  // looked at before them. On success the text is empty, as the result is in the other fields.
  table.outcome = Guarded([&] {
    AniReader reader(aniPath);
    const AniTimeline timeline = ReadTimeline(reader, lastFrameTicks);
    for (std::size_t k = 0; k < timeline.schedule.FrameCount(); ++k) {
      table.starts.push_back(static_cast<double>(timeline.schedule.StartTick(k)));
    }
    table.endTick = static_cast<double>(timeline.schedule.EndTick());
    table.rows = timeline.rows;
    return std::string();
  });
  return table;
}

}  // namespace tavrin::web

// The names the page calls (see WebCore.h). Outcomes and timetables become
// plain objects; a callback is any JavaScript function.
namespace {

using emscripten::val;

val OutcomeObject(const tavrin::web::Outcome& outcome) {
  val object = val::object();
  object.set("ok", outcome.ok);
  object.set("text", outcome.text);
  return object;
}

// The conversion comes first so that embind can bind this free function as a method:
// run.convert(f) passes run here.
std::string ConvertWith(tavrin::web::Conversion& conversion, val onFrame) {
  return conversion.Convert([&onFrame](int done, int count, const std::string& logLine) {
    // An undefined callback lets the run go on. A callback that returns nothing cancels it, since
    // undefined converts to false.
    return onFrame.isUndefined() || onFrame(done, count, logLine).as<bool>();
  });
}

val ScheduleObject(const std::string& aniPath, int lastFrameTicks) {
  const tavrin::web::Timetable table = tavrin::web::Schedule(aniPath, lastFrameTicks);
  val object = OutcomeObject(table.outcome);
  val starts = val::array();
  // Copied into a real JavaScript array, which the page need not free by hand as it must a bound
  // C++ object.
  for (const double start : table.starts) starts.call<void>("push", start);
  object.set("starts", starts);
  object.set("endTick", table.endTick);
  object.set("rows", table.rows);
  return object;
}

val InspectObject(const std::string& aniPath) { return OutcomeObject(tavrin::web::InspectSummary(aniPath)); }

val ExtractObject(const std::string& aniPath, const std::string& outDir, int lastFrameTicks) {
  return OutcomeObject(tavrin::web::Extract(aniPath, outDir, lastFrameTicks));
}

val ReportObject(const std::string& aniPath) { return OutcomeObject(tavrin::web::Report(aniPath)); }

std::string TranslateText(const std::string& text) { return tavrin::Tr(text.c_str()); }

}  // namespace

EMSCRIPTEN_BINDINGS(tavrin_core) {
  emscripten::function("setLanguage", &tavrin::web::SetLanguage);
  emscripten::function("translate", &TranslateText);
  // The constructor has no default arguments here, so the page passes '' when it has no encoding
  // to name.
  emscripten::class_<tavrin::web::Conversion>("Conversion")
      .constructor<std::string, std::string>()
      .function("ready", &tavrin::web::Conversion::Ready)
      .function("frameCount", &tavrin::web::Conversion::FrameCount)
      .function("boxText", &tavrin::web::Conversion::BoxText)
      .function("convert", &ConvertWith);
  emscripten::function("inspect", &InspectObject);
  emscripten::function("extract", &ExtractObject);
  emscripten::function("report", &ReportObject);
  emscripten::function("schedule", &ScheduleObject);
}
