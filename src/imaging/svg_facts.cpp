#include "imaging/svg_facts.h"

#include <librsvg/rsvg.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>

namespace pelura {
namespace {

std::optional<std::uint32_t> pixel_extent(double v) {
  if (!std::isfinite(v) || v <= 0) return std::nullopt;
  double rounded = std::round(v);
  if (rounded < 1) rounded = 1;
  if (rounded > double(std::numeric_limits<std::uint32_t>::max())) return std::nullopt;
  return static_cast<std::uint32_t>(rounded);
}

std::string attribute(xmlNode* node, const char* name) {
  xmlChar* value = xmlGetNoNsProp(node, reinterpret_cast<const xmlChar*>(name));
  if (!value) return {};
  std::string out(reinterpret_cast<const char*>(value));
  xmlFree(value);
  return out;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A length in absolute units (none, px, in, cm, mm, pt, pc) in pixels at
// 96 per inch; none for relative units, percentages and anything else.
std::optional<double> absolute_length(const std::string& text) {
  const char* start = text.c_str();
  while (is_space(*start)) ++start;
  char* end = nullptr;
  const double v = std::strtod(start, &end);
  if (end == start) return std::nullopt;
  std::string unit(end);
  while (!unit.empty() && is_space(unit.back())) unit.pop_back();
  static const struct {
    const char* unit;
    double pixels;
  } units[] = {{"", 1}, {"px", 1}, {"in", 96}, {"cm", 96 / 2.54}, {"mm", 96 / 25.4}, {"pt", 96.0 / 72}, {"pc", 16}};
  for (const auto& u : units)
    if (unit == u.unit) return v * u.pixels;
  return std::nullopt;
}

// The width and height of "min-x min-y width height".
std::optional<std::pair<double, double>> viewbox_size(const std::string& text) {
  double v[4];
  const char* at = text.c_str();
  for (double& n : v) {
    while (is_space(*at) || *at == ',') ++at;
    char* end = nullptr;
    n = std::strtod(at, &end);
    if (end == at) return std::nullopt;
    at = end;
  }
  while (is_space(*at)) ++at;
  if (*at != '\0') return std::nullopt;
  return std::pair{v[2], v[3]};
}

// For documents librsvg refuses although they are well-formed XML (a
// prefix without its namespace declaration, as metadata blocks carry): the
// size the root element states, by the same rules. The parser loads
// nothing from outside and substitutes no entities.
std::optional<std::pair<double, double>> root_element_size(const ImageBytes& bytes) {
  if (bytes.size() > std::size_t(std::numeric_limits<int>::max())) return std::nullopt;
  static std::once_flag set_up;
  std::call_once(set_up, xmlInitParser);
  xmlParserCtxtPtr context = xmlNewParserCtxt();
  if (!context) return std::nullopt;
  xmlDocPtr doc = xmlCtxtReadMemory(context, reinterpret_cast<const char*>(bytes.data()), int(bytes.size()), nullptr,
                                    nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  std::optional<std::pair<double, double>> out;
  xmlNode* root = doc && context->wellFormed ? xmlDocGetRootElement(doc) : nullptr;
  if (root && std::strcmp(reinterpret_cast<const char*>(root->name), "svg") == 0) {
    auto width = absolute_length(attribute(root, "width"));
    auto height = absolute_length(attribute(root, "height"));
    if (width && height) out = std::pair{*width, *height};
    else out = viewbox_size(attribute(root, "viewBox"));
  }
  if (doc) xmlFreeDoc(doc);
  xmlFreeParserCtxt(context);
  return out;
}

std::optional<ImageSize> pixel_size(double width, double height) {
  auto w = pixel_extent(width), h = pixel_extent(height);
  if (!w || !h) return std::nullopt;
  return ImageSize{*w, *h};
}

}  // namespace

std::optional<ImageSize> svg_pixel_size(const ImageBytes& bytes) {
  if (bytes.empty() || bytes.size() > MAX_SVG_BYTES) return std::nullopt;
  GError* error = nullptr;
  // No base file: librsvg then refuses every reference outside the document.
  RsvgHandle* handle = rsvg_handle_new_from_data(bytes.data(), bytes.size(), &error);
  if (handle == nullptr) {
    if (error) g_error_free(error);
    auto stated = root_element_size(bytes);
    if (!stated) return std::nullopt;
    return pixel_size(stated->first, stated->second);
  }
  rsvg_handle_set_dpi(handle, 96.0);
  double width = 0, height = 0;
  if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &width, &height)) {
    gboolean has_width = FALSE, has_height = FALSE, has_viewbox = FALSE;
    RsvgLength w{}, h{};
    RsvgRectangle viewbox{};
    rsvg_handle_get_intrinsic_dimensions(handle, &has_width, &w, &has_height, &h, &has_viewbox, &viewbox);
    width = has_viewbox ? viewbox.width : 0;
    height = has_viewbox ? viewbox.height : 0;
  }
  g_object_unref(handle);
  return pixel_size(width, height);
}

}  // namespace pelura
