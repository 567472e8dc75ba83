// The content manifest: picture headers, what it says about each kind of
// file, and that the generated manifest lists every sound the app names.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <vector>

#include "asset_info.h"
#include "audio_file.h"
#include "vocal_sounds.h"

namespace trillora::content {
namespace {

// Builds the first 33 bytes of a PNG: signature, IHDR length and tag, then the fields. The CRC
// stays zero, so the size reader has to accept a header whose checksum doesn't match.
std::vector<uint8_t> pngHeader(uint32_t w, uint32_t h) {
  std::vector<uint8_t> b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  // Width then height, high byte first: 1440 becomes 0, 0, 5, 0xA0.
  for (uint32_t v : {w, h})
    for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(v >> s));
  b.insert(b.end(), {8, 6, 0, 0, 0, 0, 0, 0, 0});  // depth, colour type, ..., CRC
  return b;
}

// SOI, an APP0 block, a Huffman table, then the frame header.
std::vector<uint8_t> jpegHeader(uint8_t frameMarker, uint16_t w, uint16_t h) {
  std::vector<uint8_t> b = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
  // Marker 0xC4 sits among the frame markers' numbers without being one, so a reader that takes it
  // for a frame header gets the size wrong. Its length, 5, counts its own two bytes plus three of
  // payload.
  b.insert(b.end(), {0xFF, 0xC4, 0, 5, 0, 0, 0});
  // A JPEG frame stores height before width, the reverse of the PNG order above.
  b.insert(b.end(), {0xFF, frameMarker, 0, 11, 8, uint8_t(h >> 8), uint8_t(h), uint8_t(w >> 8), uint8_t(w), 1, 1, 0x11, 0});
  b.insert(b.end(), {0xFF, 0xDA, 0, 2});
  return b;
}

TEST(PictureHeaders, GiveThePixelSizeOfPngAndJpegFiles) {
  // Unequal sides that each need two bytes expose swapped dimensions as well as swapped bytes.
  auto png = pngSize(pngHeader(1440, 2560));
  ASSERT_TRUE(png);
  EXPECT_EQ(png->width, 1440);
  EXPECT_EQ(png->height, 2560);
  for (uint8_t marker : {0xC0, 0xC2}) {  // baseline and progressive
    auto jpeg = jpegSize(jpegHeader(marker, 720, 1280));
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(jpeg->width, 720);
    EXPECT_EQ(jpeg->height, 1280);
  }
}

TEST(PictureHeaders, RejectTruncatedOrForeignBytes) {
  auto png = pngHeader(10, 10);
  // Twenty bytes hold the whole width but none of the height.
  EXPECT_FALSE(pngSize(std::span(png).first(20)));
  png[1] = 'X';
  EXPECT_FALSE(pngSize(png));
  EXPECT_FALSE(pngSize(pngHeader(0, 10)));
  auto jpeg = jpegHeader(0xC0, 10, 10);
  EXPECT_FALSE(jpegSize(std::span(jpeg).first(24)));  // ends inside the Huffman table
  EXPECT_FALSE(jpegSize(jpegHeader(0xC0, 0, 10)));
  // The scan marker comes before any frame header, so the search has to end there without a size.
  std::vector<uint8_t> scanFirst = {0xFF, 0xD8, 0xFF, 0xDA, 0, 2, 0xFF, 0xC0};
  EXPECT_FALSE(jpegSize(scanFirst));
  EXPECT_FALSE(jpegSize(std::vector<uint8_t>{}));
}

TEST(Manifest, ListsEachFileWithItsKindAndSizeButNotItself) {
  auto root = std::filesystem::temp_directory_path() / ("manifest_test_" + std::to_string(::getpid()));
  // Leftovers from an earlier run under the same process id would upset the count below.
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root / "graphic");
  std::filesystem::create_directories(root / "fonts");
  // Nothing here creates the sound folder, so this call has to; the later write of
  // sound/broken.wav relies on it. 24000 samples at 48000 Hz give the 0.5 seconds expected below.
  ASSERT_TRUE(sound::writeMono16((root / "sound/a.wav").string(), std::vector<float>(24000, 0.0f), 48000));
  auto write = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream(root / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  };
  write("graphic/x.png", pngHeader(32, 16));
  write("graphic/y.jpg", jpegHeader(0xC0, 64, 48));
  write("graphic/broken.png", {1, 2, 3});
  write("fonts/TrilloraFont.ttf", std::vector<uint8_t>(1234, 0));
  write("fonts/LICENSE.txt", std::vector<uint8_t>(10, 'x'));
  write("sound/broken.wav", {1, 2, 3});
  write("manifest.json", {'{', '}'});

  auto assets = buildManifest(root, "manifest.json")["assets"];
  // Seven files besides the manifest: the two broken ones are still listed. Count first, because
  // operator[] on a mutable json object inserts any missing key as null.
  EXPECT_EQ(assets.size(), 7u);
  EXPECT_FALSE(assets.contains("manifest.json"));
  // Whole-object comparison, so an extra field fails as well as a wrong one.
  EXPECT_EQ(assets["sound/a.wav"], (nlohmann::json{{"kind", "sound"}, {"seconds", 0.5}}));
  EXPECT_EQ(assets["graphic/x.png"], (nlohmann::json{{"kind", "image"}, {"width", 32}, {"height", 16}}));
  EXPECT_EQ(assets["graphic/y.jpg"], (nlohmann::json{{"kind", "image"}, {"width", 64}, {"height", 48}}));
  EXPECT_EQ(assets["fonts/TrilloraFont.ttf"], (nlohmann::json{{"kind", "font"}, {"bytes", 1234}}));
  EXPECT_EQ(assets["fonts/LICENSE.txt"]["kind"], "other");
  EXPECT_EQ(assets["graphic/broken.png"]["unreadable"], true);
  EXPECT_EQ(assets["sound/broken.wav"]["unreadable"], true);
  std::filesystem::remove_all(root);
}

TEST(Manifest, OfTheBuildListsEverySoundTheAppPlays) {
  std::ifstream in(std::string(TRILLORA_ASSETS_DIR) + "/manifest.json");
  ASSERT_TRUE(in) << "the build writes the manifest";
  auto assets = nlohmann::json::parse(in)["assets"];
  std::vector<std::string> names = {"sound/pitch/ah.wav",   "sound/scales/simplescale.wav", "sound/intro/chorus.wav",
                                    "sound/intro/alert.wav", "sound/breath/in.wav",         "sound/breath/out.wav",
                                    "sound/easter/easter.wav"};
  // One file per piano key, named by its number from 1 to 88.
  for (int k = 1; k <= 88; ++k) names.push_back("sound/" + std::to_string(k) + ".wav");
  for (const auto& s : sound::vocalSoundNames())
    for (std::string folder : {"male", "female", "sample"}) names.push_back("sound/" + folder + "/" + s + ".wav");
  for (const auto& name : names) {
    // Stops at the first missing name; otherwise the lookups below would insert a null entry and
    // get<double>() would throw on it.
    ASSERT_TRUE(assets.contains(name)) << name;
    EXPECT_EQ(assets[name]["kind"], "sound") << name;
    EXPECT_GT(assets[name]["seconds"].get<double>(), 0.5) << name;
  }
  EXPECT_NEAR(assets["sound/49.wav"]["seconds"].get<double>(), 3.0, 0.1);
  EXPECT_GE(assets["sound/breath/out.wav"]["seconds"].get<double>(), 20.0);
}

}  // namespace
}  // namespace trillora::content
