/*
 * Builds a single HTML page that shows where an animation file's bytes go and how its frames
 * differ. RenderAniReport first has Gather walk the file once, then passes the collected
 * ReportData to one function per section, each returning a finished piece of HTML. The heat map,
 * loss and thumbnail sections go back to the reader for pixels, so it must stay usable until the
 * page is done. Images are embedded as base64 PNG data URIs and the chart is inline SVG, so the
 * page loads nothing from elsewhere. Text that comes from translations, warnings or file names
 * goes through HtmlEscape after its placeholders are filled in.
 */
#include "inspect/AniReport.h"

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <span>

#include "common/Text.h"
#include "common/Translate.h"
#include "encode/B15.h"
#include "inspect/AniInfo.h"
#include "inspect/AniLoss.h"
#include "inspect/PngExport.h"
#include "output/AniFormat.h"
#include "output/AniTiming.h"

namespace tavrin {
namespace {

using std::to_string;

// Both kinds of quote are replaced as well, so the result fits inside an attribute value as well
// as between tags. Bytes above ASCII pass unchanged, which leaves UTF-8 text intact. Call it once
// per text: a second pass would turn "&lt;" into "&amp;lt;".
std::string HtmlEscape(std::string_view text) {
  std::string html;
  for (const char c : text) {
    switch (c) {
      case '&':
        html += "&amp;";
        break;
      case '<':
        html += "&lt;";
        break;
      case '>':
        html += "&gt;";
        break;
      case '"':
        html += "&quot;";
        break;
      case '\'':
        html += "&#39;";
        break;
      default:
        html += c;
    }
  }
  return html;
}

std::string Base64(std::span<const std::byte> bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  // Every started group of three bytes takes four characters: 4 bytes give (4 + 2) / 3 * 4 = 8.
  text.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    std::uint32_t group = 0;
    for (std::size_t j = 0; j < 3; ++j) {
      // A short last group is filled up with zero bits, so the shifts below are the same for every
      // group.
      group = (group << 8) | (j < n ? std::to_integer<std::uint32_t>(bytes[i + j]) : 0);
    }
    // n bytes need n + 1 digits and the rest is padding. The single byte 0xFF makes the group
    // 0xFF0000, whose first two digits are 63 and 48: "/w==".
    for (std::size_t j = 0; j < 4; ++j) text += j <= n ? kDigits[(group >> (18 - 6 * j)) & 0x3F] : '=';
  }
  return text;
}

// rgb holds three bytes a pixel, row after row, without gaps between the rows.
std::string PngDataUri(std::span<const std::uint8_t> rgb, int width, int height) {
  return "data:image/png;base64," + Base64(EncodePngRgb(rgb, width, height));
}

// An RGB image at half its width and height (rounded up), each pixel the
// average of the up to four it covers: a thumbnail a quarter the bytes.
std::vector<std::uint8_t> HalveRgb(std::span<const std::uint8_t> rgb, int width, int height, int& halfWidth,
                                   int& halfHeight) {
  // Rounding up gives an odd last column or row a place of its own: a width of 5 becomes 3, and
  // the third column averages one source column only.
  halfWidth = (width + 1) / 2;
  halfHeight = (height + 1) / 2;
  std::vector<std::uint8_t> half(static_cast<std::size_t>(halfWidth) * static_cast<std::size_t>(halfHeight) * 3);
  for (int y = 0; y < halfHeight; ++y) {
    for (int x = 0; x < halfWidth; ++x) {
      for (int c = 0; c < 3; ++c) {
        unsigned sum = 0, count = 0;
        // The limits stop at the image's edge, so count is 4 inside, 2 along an odd edge and 1 in
        // an odd corner. It is never 0, since 2 * x and 2 * y stay below the width and height.
        for (int sy = 2 * y; sy < std::min(2 * y + 2, height); ++sy) {
          for (int sx = 2 * x; sx < std::min(2 * x + 2, width); ++sx) {
            sum += rgb[(static_cast<std::size_t>(sy) * static_cast<std::size_t>(width) + static_cast<std::size_t>(sx)) *
                           3 +
                       static_cast<std::size_t>(c)];
            ++count;
          }
        }
        // Adding half the count rounds to the nearest: 10, 10, 11 and 11 sum to 42, and (42 + 2) /
        // 4 = 11. Four times 255 still gives 255, so the cast loses nothing.
        half[(static_cast<std::size_t>(y) * static_cast<std::size_t>(halfWidth) + static_cast<std::size_t>(x)) * 3 +
             static_cast<std::size_t>(c)] = static_cast<std::uint8_t>((sum + count / 2) / count);
      }
    }
  }
  return half;
}

// ---- the heat map's colours: dark for pixels no later frame changes, through
// purple and red to pale yellow for pixels every later frame changes.

struct Rgb {
  std::uint8_t r, g, b;
};
// The stops lie evenly over the range, at shares 0, 0.25, 0.5, 0.75 and 1. HeatColour and
// HeatLegendGradient both read this table, so a change here keeps the maps and the legend in step.
constexpr std::array<Rgb, 5> kHeatStops = {{{0, 0, 4}, {87, 16, 110}, {188, 55, 84}, {249, 142, 9}, {252, 255, 164}}};

// Finds the two stops around the share and mixes them channel by channel. A share of 0.6 lands at
// 2.4, so the colour is 40 % of the way from stop 2 to stop 3: (212, 90, 54).
Rgb HeatColour(double share) {
  const double at = std::clamp(share, 0.0, 1.0) * static_cast<double>(kHeatStops.size() - 1);
  // A share of 1 lands exactly on the last stop. Holding low one below it keeps low + 1 inside the
  // table, and f = 1 then yields the last stop itself.
  const auto low = std::min(static_cast<std::size_t>(at), kHeatStops.size() - 2);
  const double f = at - static_cast<double>(low);
  // b - a is computed as int, so a channel that falls between two stops works as well as one that
  // rises.
  const auto mix = [f](std::uint8_t a, std::uint8_t b) {
    return static_cast<std::uint8_t>(std::lround(a + (b - a) * f));
  };
  const Rgb a = kHeatStops[low], b = kHeatStops[low + 1];
  return {mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b)};
}

// CSS spreads colours given without positions evenly, which matches the spacing HeatColour uses.
std::string HeatLegendGradient() {
  std::string css = "linear-gradient(to right";
  for (const Rgb& c : kHeatStops) css += Format(", rgb(%u,%u,%u)", unsigned{c.r}, unsigned{c.g}, unsigned{c.b});
  return css + ")";
}

// ---- what the page is made from

struct ReportData {
  AniSummary summary;
  // frames and costs run in parallel: entry k of both describes frame k.
  std::vector<AniFrameInfo> frames;
  std::vector<AniFrameCost> costs;
  std::vector<AniFrameCost> costliest;
  int rows = 0;  // the tallest frame's
};

// The tally is fed from InspectAni's callback because it needs the frames in order for its running
// totals. An exception from a malformed frame passes through, so no report is made from part of a
// file.
ReportData Gather(AniReader& reader) {
  ReportData data;
  AniCostTally tally;
  data.summary = InspectAni(reader, [&](const AniFrameInfo& f) {
    data.frames.push_back(f);
    data.costs.push_back(tally.Add(f));
    data.rows = std::max(data.rows, f.Rows);
  });
  data.costliest = tally.Costliest();
  return data;
}

// The last frame has no duration of its own, so it is given one tick to be visible in the chart.
// Needs at least one frame. A lone frame at tick 0 ends at 1, which keeps the chart's scale from
// dividing by zero.
std::int64_t EndTick(const ReportData& d) { return d.frames.back().StartTick + 1; }

std::string Seconds(std::int64_t tick) { return Format("%.3f", TickToSeconds(tick)); }

// 1, 2 or 5 times a power of ten: the smallest such step that divides
// [0, maximum] into at most `steps` parts.
std::uint64_t NiceStep(std::uint64_t maximum, std::uint64_t steps) {
  // For a maximum of 1234 and 5 steps, 200 * 5 = 1000 falls short and 500 * 5 = 2500 is enough, so
  // the step is 500. steps must be above 0, or no product would ever reach a positive maximum.
  for (std::uint64_t power = 1;; power *= 10) {
    for (const std::uint64_t m : {1, 2, 5}) {
      if (m * power * steps >= maximum) return m * power;
    }
  }
}

// Steps of the time axis in ticks that are round in seconds too (0.05 s,
// 0.1 s, 0.2 s, 0.5 s, 1 s ...), except the shortest.
std::int64_t TimeStep(std::int64_t endTick, std::int64_t steps) {
  // With 79 ticks and 10 steps, 6 * 10 = 60 is too short and 12 * 10 = 120 is enough: a label
  // every 12 ticks, or 0.2 s.
  for (const std::int64_t step : {1, 2, 3, 6, 12, 30, 60, 120, 300, 600, 1200, 3600, 7200, 18000, 36000}) {
    if (step * steps >= endTick) return step;
  }
  // Beyond the list the step is a whole multiple of 36000. For 400000 ticks and 10 steps, 40000 /
  // 36000 gives 1, and one more makes 72000; the added one makes up for what the divisions cut
  // off.
  return (endTick / steps / 36000 + 1) * 36000;
}

// Units are decimal, so 12345 bytes read as "12 kB" and 2500000 as "2.5 MB".
std::string ByteLabel(std::uint64_t bytes) {
  if (bytes >= 1000000) return Format("%.1f MB", static_cast<double>(bytes) / 1e6);
  if (bytes >= 1000) return Format("%.0f kB", static_cast<double>(bytes) / 1e3);
  return to_string(bytes) + " B";
}

// ---- the sections

std::string SummarySection(const ReportData& d) {
  std::uint64_t deltaBytes = 0;
  // Starts at 1 because frame 0's data is the compressed block, which has a row of its own below.
  for (std::size_t k = 1; k < d.frames.size(); ++k) deltaBytes += d.frames[k].StoredBytes;
  const std::uint64_t tableBytes = kTableEntrySize * d.frames.size();
  std::string html = "<section id=\"summary\"><h2>" + HtmlEscape(Tr("Summary")) + "</h2>\n<p>" +
                     HtmlEscape(DescribeSummary(d.summary)) + "</p>\n<table class=\"parts\"><tr><th>" +
                     HtmlEscape(Tr("part")) + "</th><th>" + HtmlEscape(Tr("bytes")) + "</th><th>" +
                     HtmlEscape(Tr("share")) + "</th></tr>\n";
  // The name goes into the row as it is, so callers escape it first.
  const auto part = [&](const std::string& name, std::uint64_t bytes) {
    html += "<tr><td>" + name + "</td><td>" + to_string(bytes) + "</td><td>" +
            Format("%.1f %%", 100.0 * static_cast<double>(bytes) / static_cast<double>(d.summary.FileSize)) +
            "</td></tr>\n";
  };
  part(HtmlEscape(Tr("header")), kHeaderSize);
  part(HtmlEscape(FormatText(Tr("frame table (%1 per frame)"), kTableEntrySize)), tableBytes);
  part(HtmlEscape(Tr("key frame (compressed)")), d.frames[0].StoredBytes);
  part(HtmlEscape(Tr("delta streams")), deltaBytes);
  html += "<tr class=\"total\"><td>" + HtmlEscape(Tr("file")) + "</td><td id=\"file-size\">" +
          to_string(d.summary.FileSize) + "</td><td>100 %</td></tr>\n</table>\n";
  if (!d.summary.Warnings.empty()) {
    html += "<ul class=\"warnings\">\n";
    for (const std::string& w : d.summary.Warnings) {
      html += "<li>" + HtmlEscape(FormatText(Tr("warning: %1"), w)) + "</li>\n";
    }
    html += "</ul>\n";
  }
  html += "<h3>" + HtmlEscape(Tr("The costliest frames")) + "</h3>\n<table class=\"costliest\"><tr><th>" +
          HtmlEscape(Tr("frame")) + "</th><th>" + HtmlEscape(Tr("tick")) + "</th><th>" + HtmlEscape(Tr("seconds")) +
          "</th><th>" + HtmlEscape(Tr("bytes")) + "</th><th>" + HtmlEscape(Tr("share")) + "</th></tr>\n";
  // A frame's bytes here include its table entry, unlike the rows above, where the table is
  // counted apart from the data.
  for (const AniFrameCost& c : d.costliest) {
    html += "<tr data-frame=\"" + to_string(c.Index) + "\"><td>" + to_string(c.Index) + "</td><td>" +
            to_string(c.StartTick) + "</td><td>" + Seconds(c.StartTick) + "</td><td>" + to_string(c.Bytes) +
            "</td><td>" +
            Format("%.1f %%", 100.0 * static_cast<double>(c.Bytes) / static_cast<double>(d.summary.FileSize)) +
            "</td></tr>\n";
  }
  return html + "</table></section>\n";
}

// The plot area is what the margins leave: 960 - 64 - 12 = 884 wide. The left margin holds the
// byte labels.
constexpr int kChartWidth = 960;
// kAxisHeight is the room under the baseline for the axis marks and two rows of labels, at 18 and
// 34 below it.
constexpr int kPlotLeft = 64, kPlotRight = 12, kPlotTop = 10, kPlotHeight = 220, kAxisHeight = 44;

// Draws in SVG user units with the origin at the top left. Later elements cover earlier ones, so
// the grid comes first, the bars over it and the baseline last.
std::string ChartSection(const ReportData& d) {
  const int plotWidth = kChartWidth - kPlotLeft - kPlotRight;
  const std::int64_t endTick = EndTick(d);
  const double perTick = static_cast<double>(plotWidth) / static_cast<double>(endTick);
  // Starting at 1 keeps the byte step and the top of the scale above zero, as both are divisors
  // below.
  std::uint64_t maxBytes = 1;
  for (const AniFrameCost& c : d.costs) maxBytes = std::max(maxBytes, c.Bytes);
  const std::uint64_t byteStep = NiceStep(maxBytes, 5);
  // Rounds up to a whole number of steps so that the highest grid line is the top edge of the
  // plot: 1234 bytes with a step of 500 give 1500.
  const std::uint64_t top = (maxBytes + byteStep - 1) / byteStep * byteStep;
  // SVG's y grows downwards, so more bytes mean a smaller y. With a top of 1500, 0 bytes lie at
  // 230, 750 at 120 and 1500 at 10.
  const auto y = [&](std::uint64_t bytes) {
    return kPlotTop + kPlotHeight -
           static_cast<double>(kPlotHeight) * static_cast<double>(bytes) / static_cast<double>(top);
  };
  const int baseline = kPlotTop + kPlotHeight;

  std::string svg =
      "<section id=\"chart\"><h2>" + HtmlEscape(Tr("Bytes per frame")) + "</h2>\n<p>" +
      HtmlEscape(
          Tr("Each bar is a frame from the tick it comes on screen until the next frame's; its height is the bytes it "
             "costs (its table entry and data).")) +
      "</p>\n" +
      Format(
          "<svg id=\"cost-chart\" xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" "
          "viewBox=\"0 0 %d %d\" role=\"img\" aria-label=\"%s\">\n",
          kChartWidth, baseline + kAxisHeight, kChartWidth, baseline + kAxisHeight,
          HtmlEscape(Tr("bytes per frame over time")).c_str());
  // NiceStep was asked for at most 5 parts, so there are at most six lines, counting both the one
  // at 0 and the one at the top.
  for (std::uint64_t v = 0; v <= top; v += byteStep) {
    svg += Format("<line class=\"grid\" x1=\"%d\" x2=\"%d\" y1=\"%.1f\" y2=\"%.1f\"/>", kPlotLeft,
                  kPlotLeft + plotWidth, y(v), y(v)) +
           Format("<text class=\"ylabel\" x=\"%d\" y=\"%.1f\">", kPlotLeft - 6, y(v) + 4) + ByteLabel(v) + "</text>\n";
  }
  for (std::size_t k = 0; k < d.costs.size(); ++k) {
    const AniFrameCost& c = d.costs[k];
    // Only the last frame lacks a duration; its 1 here matches the tick that EndTick adds, so its
    // bar ends at the plot's right edge.
    const double ticks = static_cast<double>(d.frames[k].Ticks.value_or(1));
    const double x = kPlotLeft + perTick * static_cast<double>(c.StartTick);
    // A bar wider than 3 units gives up one as a gap to its neighbour: 2 ticks at 11.19 units each
    // draw 21.38 wide. Narrower bars keep their full width, and none falls below 1, so a frame
    // stays visible in a long animation even where its bar then overlaps the next.
    const double width = std::max(perTick * ticks - (perTick * ticks > 3 ? 1 : 0), 1.0);
    // The data attributes carry the exact numbers, while the drawn coordinates are rounded to two
    // decimals. The title element is what browsers show as a tooltip.
    svg +=
        Format("<rect class=\"bar %s\" data-frame=\"%zu\" data-tick=\"%" PRId64 "\" data-bytes=\"%" PRIu64
               "\" x=\"%.2f\" y=\"%.2f\" width=\"%.2f\" height=\"%.2f\">",
               k == 0 ? "key" : "delta", c.Index, c.StartTick, c.Bytes, x, y(c.Bytes), width, baseline - y(c.Bytes)) +
        "<title>" +
        HtmlEscape(
            FormatText(Tr("frame %1: %2 bytes, tick %3 (%4 s)"), c.Index, c.Bytes, c.StartTick, Seconds(c.StartTick))) +
        "</title></rect>\n";
  }
  const std::int64_t timeStep = TimeStep(endTick, 10);
  // The end tick is labelled only when it is a multiple of the step.
  for (std::int64_t t = 0; t <= endTick; t += timeStep) {
    const double x = kPlotLeft + perTick * static_cast<double>(t);
    svg += Format("<line class=\"axis\" x1=\"%.1f\" x2=\"%.1f\" y1=\"%d\" y2=\"%d\"/>", x, x, baseline, baseline + 5) +
           Format("<text class=\"xlabel\" x=\"%.1f\" y=\"%d\">%.3g</text>", x, baseline + 18, TickToSeconds(t)) +
           Format("<text class=\"xlabel ticks\" x=\"%.1f\" y=\"%d\">%" PRId64 "</text>\n", x, baseline + 34, t);
  }
  svg += Format("<line class=\"axis\" x1=\"%d\" x2=\"%d\" y1=\"%d\" y2=\"%d\"/>\n", kPlotLeft, kPlotLeft + plotWidth,
                baseline, baseline);
  // The unit names share the heights of the two label rows and end left of the plot, so each names
  // its row.
  svg += Format("<text class=\"xunit\" x=\"%d\" y=\"%d\">", kPlotLeft - 12, baseline + 18) + HtmlEscape(Tr("seconds")) +
         "</text>" + Format("<text class=\"xunit\" x=\"%d\" y=\"%d\">", kPlotLeft - 12, baseline + 34) +
         HtmlEscape(Tr("ticks")) + "</text>\n";
  return svg + "</svg>\n<p class=\"legend\"><span class=\"swatch key\"></span>" +
         HtmlEscape(Tr("key frame (compressed)")) + " <span class=\"swatch delta\"></span>" +
         HtmlEscape(Tr("delta stream")) + "</p></section>\n";
}

// Colours each pixel by the share of later frames that set it. Needs at least one frame, since
// later is the frame count less one.
std::string HeatMapSection(AniReader& reader, const ReportData& d) {
  // d.rows is the tallest frame's height, so the counts have a place for every pixel of every
  // frame.
  const std::vector<std::uint32_t> counts = CountChangesFromKeyFrame(reader, d.rows);
  const std::size_t later = d.frames.size() - 1;
  std::vector<std::uint8_t> rgb(counts.size() * 3);
  std::size_t never = 0, always = 0;
  for (std::size_t p = 0; p < counts.size(); ++p) {
    // With a single frame there is nothing to divide by, and the whole map takes the darkest
    // colour. A pixel set in 30 of 40 later frames has the share 0.75, which is exactly the fourth
    // stop.
    const Rgb c = HeatColour(later == 0 ? 0.0 : static_cast<double>(counts[p]) / static_cast<double>(later));
    rgb[3 * p] = c.r;
    rgb[3 * p + 1] = c.g;
    rgb[3 * p + 2] = c.b;
    never += counts[p] == 0;
    // Without the test on later, a single-frame file would match 0 == 0 and count every pixel as
    // always changed.
    always += later > 0 && counts[p] == later;
  }
  // An empty range has no largest element to dereference.
  const std::uint32_t most = counts.empty() ? 0 : *std::max_element(counts.begin(), counts.end());
  return "<section id=\"heat\"><h2>" + HtmlEscape(Tr("Where the frames differ from frame 0")) + "</h2>\n<p>" +
         HtmlEscape(
             Tr("Each pixel's colour is the number of later frames whose delta stream sets it: every such pixel costs "
                "a word in that frame's stream.")) +
         "</p>\n<img id=\"heat-map\" class=\"pixelated\" alt=\"" + HtmlEscape(Tr("heat map")) + "\" width=\"" +
         to_string(2 * kScreenWidth) + "\" height=\"" + to_string(2 * d.rows) + "\" data-later-frames=\"" +
         to_string(later) + "\" data-most=\"" + to_string(most) + "\" src=\"" + PngDataUri(rgb, kScreenWidth, d.rows) +
         "\">\n<div class=\"heat-legend\"><span>0</span><span class=\"ramp\" " +
         "style=\"background: " + HeatLegendGradient() + "\"></span><span>" +
         HtmlEscape(FormatText(TrN("%1 later frame", "%1 later frames", later), later)) + "</span></div>\n<p>" +
         HtmlEscape(FormatText(Tr("%1 of %2 pixels never differ from frame 0; %3 differ in every later frame; the most "
                                  "changed pixel differs in %4."),
                               never, counts.size(), always, most)) +
         "</p></section>\n";
}

// The page is built only if both files match frame by frame: the exception CompareWithExact throws
// otherwise ends the whole report, not just this section.
std::string LossSection(AniReader& reader, AniReader& exact) {
  const AniLoss loss = CompareWithExact(reader, exact, 10);
  // The map is scaled to its own worst pixel, so equal colours in two reports need not mean equal
  // errors.
  std::uint64_t most = 0;
  for (const std::uint64_t s : loss.SquaredSteps) most = std::max(most, s);
  std::vector<std::uint8_t> rgb(loss.SquaredSteps.size() * 3);
  for (std::size_t p = 0; p < loss.SquaredSteps.size(); ++p) {
    // The sums are of squares, so the root brings the scale back to the size of the error and
    // lifts small losses out of the dark: a pixel with a quarter of the largest sum is coloured at
    // 0.5. When no pixel is off, the division is skipped and the map stays dark.
    const Rgb c =
        HeatColour(most == 0 ? 0.0 : std::sqrt(static_cast<double>(loss.SquaredSteps[p]) / static_cast<double>(most)));
    rgb[3 * p] = c.r;
    rgb[3 * p + 1] = c.g;
    rgb[3 * p + 2] = c.b;
  }
  std::string rows;
  // Lists at most the 10 frames asked for above, while the sentence over the map counts every
  // lossy frame.
  for (const FrameLossInfo& f : loss.Worst) {
    rows += "<tr class=\"lossy\" data-frame=\"" + to_string(f.Index) + "\"><td>" + to_string(f.Index) + "</td><td>" +
            to_string(f.StartTick) + "</td><td>" + Format("%.1f dB", f.Psnr) + "</td><td>" + to_string(f.Pixels) +
            "</td></tr>\n";
  }
  return "<section id=\"loss\"><h2>" + HtmlEscape(Tr("Where the tolerance lost")) + "</h2>\n<p>" +
         HtmlEscape(FormatText(Tr("Against %1: %2 lossy frames. Each pixel's colour is its error against the exact "
                                  "frames, summed over the frames."),
                               exact.Name(), loss.LossyFrames)) +
         "</p>\n<img id=\"loss-map\" class=\"pixelated\" alt=\"" + HtmlEscape(Tr("heat map")) + "\" width=\"" +
         to_string(2 * kScreenWidth) + "\" height=\"" + to_string(2 * loss.Rows) + "\" src=\"" +
         PngDataUri(rgb, kScreenWidth, loss.Rows) + "\">\n<table><tr><th>" + HtmlEscape(Tr("frame")) + "</th><th>" +
         HtmlEscape(Tr("tick")) + "</th><th>PSNR</th><th>" + HtmlEscape(Tr("pixels")) + "</th></tr>\n" + rows +
         "</table></section>\n";
}

// Shows frames spread evenly over the animation rather than all of a long one, which bounds the
// size of the page.
std::string ThumbnailSection(AniReader& reader, const ReportData& d) {
  const std::vector<std::size_t> shown = ThumbnailFrames(d.frames.size());
  const std::string which =
      shown.size() == d.frames.size()
          ? Tr("Every frame, at half size, with the tick each comes on screen.")
          : FormatText(Tr("%1 of the %2 frames, at half size, with the tick each comes on screen."), shown.size(),
                       d.frames.size());
  std::string html = "<section id=\"thumbnails\"><h2>" + HtmlEscape(Tr("Frames")) + "</h2>\n<p>" + HtmlEscape(which) +
                     "</p>\n<div class=\"strip\">\n";
  // HalveRgb reads kScreenWidth x d.rows pixels whatever the frame's own height, so each frame is
  // converted at this size and all thumbnails come out equally large.
  const std::size_t canvasPixels = static_cast<std::size_t>(kScreenWidth) * static_cast<std::size_t>(d.rows);
  // Declared outside the loop so that their memory is reused from frame to frame.
  std::vector<std::uint16_t> pixels;
  std::vector<std::uint8_t> rgb;
  for (const std::size_t k : shown) {
    reader.DecodeFrame(k, pixels);
    B15ToRgb(pixels, canvasPixels, rgb);
    int width = 0, height = 0;
    const std::vector<std::uint8_t> half = HalveRgb(rgb, kScreenWidth, d.rows, width, height);
    const AniFrameInfo& f = d.frames[k];
    // k is the frame's index in the file, not its place in the strip, so it agrees with the
    // numbers in the tables and the chart.
    html += "<figure data-frame=\"" + to_string(k) + "\" data-tick=\"" + to_string(f.StartTick) + "\"><img alt=\"" +
            HtmlEscape(FormatText(Tr("frame %1"), k)) + "\" width=\"" + to_string(width) + "\" height=\"" +
            to_string(height) + "\" src=\"" + PngDataUri(half, width, height) + "\"><figcaption>" +
            HtmlEscape(FormatText(Tr("frame %1"), k)) + "<br>" +
            HtmlEscape(FormatText(Tr("tick %1 · %2 s"), f.StartTick, Seconds(f.StartTick))) +
            "</figcaption></figure>\n";
  }
  return html + "</div></section>\n";
}

// The page checks itself once loaded: any script error, image that does not
// decode or load the content policy blocks marks the body, so a headless
// browser's dump of the page says whether it rendered cleanly.
constexpr std::string_view kSelfCheck = R"(<script>
(function () {
  var errors = [], loaded = false;
  function mark() {
    document.body.setAttribute('data-report-status', errors.length ? 'error' : 'ok');
    if (errors.length) document.body.setAttribute('data-report-errors', errors.join(' | '));
  }
  function fail(what) {
    errors.push(String(what));
    if (loaded) mark();
  }
  window.addEventListener('error', function (e) {
    fail(e.message || ('cannot load ' + (e.target && e.target.alt)));
  }, true);
  document.addEventListener('securitypolicyviolation', function (e) { fail('blocked ' + e.blockedURI); });
  window.addEventListener('load', function () {
    for (var i = 0; i < document.images.length; ++i) {
      var image = document.images[i];
      if (!image.complete || image.naturalWidth === 0) fail('image ' + image.alt + ' did not decode');
    }
    loaded = true;
    mark();
  });
})();
</script>
)";

// The selectors rely on the class names and the chart's id written by the sections above, so
// rename them together. The key and delta colours appear twice, once for the bars and once for the
// legend's swatches. The pixelated class keeps the maps' pixels sharp when they are drawn at twice
// their size.
constexpr std::string_view kStyle = R"(<style>
body { font: 14px/1.4 system-ui, sans-serif; margin: 24px; color: #222; background: #fafafa; }
h1 { font-size: 20px; margin: 0 0 8px; } h2 { font-size: 17px; margin: 28px 0 6px; } h3 { font-size: 15px; }
table { border-collapse: collapse; } td, th { padding: 2px 10px; text-align: right; border-bottom: 1px solid #ddd; }
td:first-child, th:first-child { text-align: left; } tr.total td { font-weight: bold; }
.warnings { color: #a33; }
#cost-chart .bar.key { fill: #e08a1e; } #cost-chart .bar.delta { fill: #3a6fb0; }
#cost-chart .bar:hover { fill: #111; }
#cost-chart .grid { stroke: #e4e4e4; } #cost-chart .axis { stroke: #666; }
#cost-chart text { font-size: 11px; fill: #444; } #cost-chart .ylabel, #cost-chart .xunit { text-anchor: end; }
#cost-chart .xlabel { text-anchor: middle; } #cost-chart .ticks { fill: #888; }
.legend .swatch { display: inline-block; width: 12px; height: 12px; margin: 0 4px 0 12px; vertical-align: -1px; }
.swatch.key { background: #e08a1e; } .swatch.delta { background: #3a6fb0; }
.pixelated { image-rendering: pixelated; border: 1px solid #ccc; }
.heat-legend { display: flex; align-items: center; gap: 8px; margin-top: 6px; }
.heat-legend .ramp { display: inline-block; width: 240px; height: 12px; border: 1px solid #ccc; }
.strip { display: flex; gap: 10px; overflow-x: auto; padding-bottom: 8px; }
figure { margin: 0; text-align: center; font-size: 12px; color: #555; }
figure img { display: block; border: 1px solid #ccc; background: #000; }
</style>
)";

}  // namespace

// Picks at most max frames, the first and the last among them once max is 2 or more. From 11
// frames with max 4 it takes 0, 3, 7 and 10.
std::vector<std::size_t> ThumbnailFrames(std::size_t frameCount, std::size_t max) {
  std::vector<std::size_t> frames;
  // A max below 2 must leave here, because the spacing below divides by max - 1. A max of 0 is
  // treated as 1, and no frames give an empty list.
  if (frameCount <= max || max < 2) {
    for (std::size_t k = 0; k < std::min(frameCount, std::max<std::size_t>(max, 1)); ++k) frames.push_back(k);
    return frames;
  }
  // Frame i of max at i / (max - 1) of the way, rounded to the nearest:
  // strictly increasing, since the frames outnumber the places.
  for (std::size_t i = 0; i < max; ++i) frames.push_back((i * (frameCount - 1) + (max - 1) / 2) / (max - 1));
  return frames;
}

// Entry y * kScreenWidth + x counts the later frames whose stream sets that pixel. Frame 0 is
// skipped, as it has no delta stream. rows must cover the tallest frame, since the streams index
// into this canvas.
std::vector<std::uint32_t> CountChangesFromKeyFrame(AniReader& reader, int rows) {
  std::vector<std::uint32_t> counts(static_cast<std::size_t>(kScreenWidth) * static_cast<std::size_t>(rows));
  for (std::size_t k = 1; k < reader.FrameCount(); ++k) reader.CountDeltaPixels(k, counts);
  return counts;
}

// exact may be null, which leaves the loss section out.
std::string RenderAniReport(AniReader& reader, AniReader* exact) {
  // Runs before any section because it checks every frame, and the sections take their frame
  // counts, rows and ticks from its result.
  const ReportData data = Gather(reader);
  const std::string title = FormatText(Tr("splash.ani report: %1"), reader.Name());
  // TRANSLATORS: the language code of this translation ("ja"), so that the
  // browser picks the fonts of its script.
  const std::string language = HtmlEscape(Tr("en"));
  // The policy permits only data: images and inline styles and scripts, so an image linked by
  // address would be blocked and then reported by the self-check. Anything added to the page has
  // to be embedded the same way.
  std::string html = "<!DOCTYPE html>\n<html lang=\"" + language +
                     "\">\n<head>\n<meta charset=\"utf-8\">\n"
                     "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src data:; "
                     "style-src 'unsafe-inline'; script-src 'unsafe-inline'\">\n<title>" +
                     HtmlEscape(title) + "</title>\n";
  html += kStyle;
  // Placed in the head so that its listeners are registered before the body's images are parsed;
  // an error raised earlier than that would go unseen.
  html += kSelfCheck;
  // The status stays "loading" until the load event changes it to "ok" or "error", so a dump taken
  // too early can be told from a finished page.
  html += "</head>\n<body data-report-status=\"loading\">\n<h1>" + HtmlEscape(title) + "</h1>\n";
  html += SummarySection(data);
  html += ChartSection(data);
  html += HeatMapSection(reader, data);
  if (exact != nullptr) html += LossSection(reader, *exact);
  html += ThumbnailSection(reader, data);
  return html + "</body>\n</html>\n";
}

}  // namespace tavrin
