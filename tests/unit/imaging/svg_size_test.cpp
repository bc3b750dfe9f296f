// The size of SVG documents librsvg refuses though they are well-formed XML.
#include <gtest/gtest.h>

#include "imaging/decode_fixtures.h"
#include "imaging/file_metadata.h"
#include "imaging/image_size.h"
#include "imaging/svg_facts.h"

using namespace pelura;
using namespace pelura::testing;

namespace {

// An editor's export with an XMP block whose content credentials use a
// prefix it never declares.
std::string with_undeclared_prefix(const std::string& root_attributes) {
  // The attributes are pasted into the root's start tag as they come, so callers pass complete,
  // quoted pairs; an empty string leaves a root with only its namespace.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<svg xmlns=\"http://www.w3.org/2000/svg\" " +
         root_attributes +
         ">\n"
         "  <metadata>\n"
         "    <x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
         "      <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
         "        <rdf:Description rdf:about=\"\" c2pa:manifest=\"urn:uuid:0\"/>\n"
         "      </rdf:RDF>\n"
         "    </x:xmpmeta>\n"
         "  </metadata>\n"
         "  <rect width=\"10\" height=\"10\" fill=\"red\"/>\n"
         "</svg>\n";
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> size_of(const std::string& svg) {
  // Reduced to an optional pair so that one equality check covers both a size and its absence.
  auto size = svg_pixel_size(ImageBytes(svg.begin(), svg.end()));
  if (!size) return std::nullopt;
  return std::pair{size->width, size->height};
}

TEST(SvgSizeFallback, TheRootElementSizesADocumentLibrsvgRefuses) {
  using Size = std::optional<std::pair<std::uint32_t, std::uint32_t>>;
  // Absolute units count 96 pixels to the inch: 4in gives 384, while 72pt and 2.54cm are each one
  // inch and give 96. Without lengths the viewBox decides, with commas or spaces between its
  // numbers, and 640.4 becomes 640. Percentages also give way to the viewBox, here 30 by 20.
  // Lengths in em with no viewBox, a zero width, a negative viewBox width and a bare root all
  // yield no size.
  struct Case {
    std::string svg;
    Size expected;
  } cases[] = {
      {with_undeclared_prefix("width=\"4in\" height=\"3in\""), std::pair{384u, 288u}},
      {with_undeclared_prefix("width=\"200\" height=\"100px\""), std::pair{200u, 100u}},
      {with_undeclared_prefix("width=\"72pt\" height=\"2.54cm\""), std::pair{96u, 96u}},
      {with_undeclared_prefix("viewBox=\"0,0 640.4 480\""), std::pair{640u, 480u}},
      {with_undeclared_prefix("width=\"100%\" height=\"50%\" viewBox=\"0 0 30 20\""), std::pair{30u, 20u}},
      {with_undeclared_prefix("width=\"30em\" height=\"20em\""), std::nullopt},
      {with_undeclared_prefix("width=\"0\" height=\"10\""), std::nullopt},
      {with_undeclared_prefix("viewBox=\"0 0 -5 10\""), std::nullopt},
      {with_undeclared_prefix(""), std::nullopt},
      // Not an SVG root, and not well-formed: no size.
      {"<html xmlns='http://www.w3.org/1999/xhtml' width='5' height='5'><c2pa:x/></html>", std::nullopt},
      {"<svg xmlns='http://www.w3.org/2000/svg' width='5' height='5'><c2pa:x></svg>", std::nullopt},
  };
  for (const auto& c : cases) {
    Size got = size_of(c.svg);
    EXPECT_EQ(got, c.expected) << c.svg;
  }
}

TEST(SvgSizeFallback, SizeAndMetadataCommandsAgree) {
  TempDir dir;
  // Both commands read the same file from disk, and each must arrive at 4 × 96 by 3 × 96 pixels; a
  // fallback in just one of them would fail here.
  write_bytes(dir / "credentials.svg", with_undeclared_prefix("width=\"4in\" height=\"3in\""));
  auto size = get_image_size_blocking((dir / "credentials.svg").string());
  // ASSERT rather than EXPECT, because the lines below dereference the result.
  ASSERT_TRUE(size) << size.error();
  EXPECT_EQ(size->width, 384u);
  EXPECT_EQ(size->height, 288u);
  auto meta = read_image_metadata((dir / "credentials.svg").string());
  ASSERT_TRUE(meta) << meta.error();
  EXPECT_EQ(meta->image_width, 384u);
  EXPECT_EQ(meta->image_height, 288u);
}

}  // namespace
