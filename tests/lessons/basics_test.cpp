// The singing-basics menu and its reading lessons: the seven rows and where
// they lead, lessons built afresh on every visit, and the lesson texts in
// their form, laid out so that their last lines scroll clear of the shade.
#include <cctype>

#include "screens/lessontexts.h"
#include "tests/lessons/lessons_fixture.h"

using namespace trillora;
using namespace trillora::testing;

namespace {

// Cuts at line feeds and keeps empty lines, but drops whatever follows the last feed: "A\n\nB\n"
// gives "A", "" and "B", while "A\nB" gives only "A". This is why the form test insists on a
// closing line feed.
std::vector<std::string> linesOfText(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t from = 0, lf; (lf = text.find('\n', from)) != std::string::npos; from = lf + 1)
    lines.push_back(text.substr(from, lf - from));
  return lines;
}
// True for a line with at least one capital and no small letter: "HEAD VOICE" passes, while "Head"
// and "12" do not.
bool capitals(const std::string& line) {
  bool letter = false;
  // The unsigned type matters: the cctype functions are undefined for negative values, which a
  // plain char above 127 can give.
  for (unsigned char c : line) {
    if (std::islower(c)) return false;
    letter |= std::isupper(c) != 0;
  }
  return letter;
}
// Counts back from the end to the first line with text, so "end", "", "" gives 2. A list of
// nothing but empty lines counts them all.
int trailingEmptyLines(const std::vector<std::string>& lines) {
  int n = 0;
  for (auto it = lines.rbegin(); it != lines.rend() && it->empty(); ++it) ++n;
  return n;
}

}  // namespace

TEST(LessonTexts, KeepTheLessonForm) {
  struct Case { const char* name; const char* text; const char* title; int emptyAfterTitle; } cases[] = {
      {"note", lessontexts::beginnersNote(), "NOTE FOR BEGINNERS", 1},
      {"voice", lessontexts::voice(), "A MESSAGE ON YOUR VOICE", 1},
      {"health", lessontexts::health(), "HEALTH", 1},
      {"tone", lessontexts::tone(), "TONE", 1},
      {"range", lessontexts::range(), "RANGE", 1},
      {"scales", lessontexts::scales(), "VOCAL SCALES", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = c.text;
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n') << "the last line ends with a line feed too";
    const auto lines = linesOfText(text);
    EXPECT_EQ(lines.front(), c.title);
    for (int i = 1; i <= c.emptyAfterTitle; ++i) EXPECT_EQ(lines.at(size_t(i)), "");
    EXPECT_NE(lines.at(size_t(c.emptyAfterTitle + 1)), "");
    const int tail = trailingEmptyLines(lines);
    // The closing line feed adds no line of its own, so a text ending in four line feeds after its
    // last word has three empty lines.
    EXPECT_TRUE(tail == 3 || tail == 4) << tail << " empty lines at the end";
  }
}

TEST(LessonTexts, HealthListsSixThingsToDoAndFiveNotTo) {
  const auto lines = linesOfText(lessontexts::health());
  // Counts the items from the line after a heading to the next empty line, which ends the list.
  auto items = [&](const std::string& heading) {
    auto it = std::find(lines.begin(), lines.end(), heading);
    EXPECT_NE(it, lines.end()) << heading;
    int n = 0;
    for (++it; it != lines.end() && !it->empty(); ++it) {
      // An item begins with ">"; one too long for a line goes on in the next,
      // which begins with a blank.
      EXPECT_TRUE((*it)[0] == '>' || (*it)[0] == ' ') << *it;
      // Continuation lines are checked for form but not counted, so an item spread over two lines
      // is still one.
      n += (*it)[0] == '>';
    }
    return n;
  };
  EXPECT_EQ(items("DO"), 6);
  EXPECT_EQ(items("DON'T"), 5);
}

TEST(LessonTexts, RangeGoesFromLowToHighInFiveSectionsTwoEmptyLinesApart) {
  const auto lines = linesOfText(lessontexts::range());
  const char* sections[] = {"VOCAL FRY", "CHEST VOICE", "MIDDLE VOICE", "HEAD VOICE", "WHISTLE VOICE"};
  // Holds the previous heading's position. Starting at 0 also demands that the first section comes
  // after the title line.
  size_t last = 0;
  for (const char* heading : sections) {
    SCOPED_TRACE(heading);
    auto it = std::find(lines.begin(), lines.end(), heading);
    ASSERT_NE(it, lines.end());
    const size_t at = size_t(it - lines.begin());
    EXPECT_GT(at, last) << "in order from low to high";
    last = at;
    // Two empty lines before, one paragraph after.
    EXPECT_EQ(lines.at(at - 1), "");
    EXPECT_EQ(lines.at(at - 2), "");
    // A line with words here means that the gap is exactly two empty lines, not more.
    EXPECT_NE(lines.at(at - 3), "");
    EXPECT_FALSE(lines.at(at + 1).empty());
    // The paragraph must not look like a heading, and the empty line after it shows that it is a
    // single source line, which the screen may wrap.
    EXPECT_FALSE(capitals(lines.at(at + 1)));
    EXPECT_EQ(lines.at(at + 2), "");
  }
}

TEST(LessonTexts, ScalesIntroducesTheDemonstrationBelow) {
  const auto lines = linesOfText(lessontexts::scales());
  auto it = std::find(lines.begin(), lines.end(), "DEMONSTRATION");
  ASSERT_NE(it, lines.end());
  // The introduction must be the line directly under the heading; a blank between them would fail
  // the searches below.
  const std::string& intro = *(it + 1);
  for (const char* named : {"FOUNDATION", "LIP BUBBLES", "LISTEN"})
    EXPECT_NE(intro.find(named), std::string::npos) << named;
}

class BasicsTest : public LessonsTest {};

TEST_F(BasicsTest, TheMenuListsTheSevenLessonsAndEachRowOpensItsScreen) {
  launch();
  openMenu();
  auto& menu = scene<SceneBasics>("scenebasics");
  // Stops the test on a wrong count, since the loop below relies on seven rows.
  ASSERT_EQ(menu.lessonRows().numRows(), 7);
  const char* rows[][2] = {{"voice", "scenebasicsvoice"},           {"breath + EXERCISE", "scenebasicsbreath"},
                           {"health", "scenebasicshealth"},         {"pitch + EXERCISE", "scenebasicspitch"},
                           {"tone", "scenebasicstone"},             {"scales + EXERCISE", "scenebasicsscales"},
                           {"range", "scenebasicsrange"}};
  for (int i = 0; i < 7; ++i) {
    // Rows are numbered from 1 in the list but from 0 in the table above, hence the i + 1 below.
    SCOPED_TRACE(rows[i][0]);
    // The row's label, in list order.
    auto group = menu.lessonRows().rowGroup(i + 1);
    ASSERT_TRUE(group);
    std::string label;
    for (auto& c : group->children())
      if (auto* t = dynamic_cast<Text*>(c.get())) label = t->text();
    EXPECT_EQ(label, rows[i][0]);
    // Remembers how far the record of scene moves has come, so that this row's check sees only its
    // own two: into the lesson and back to the menu.
    const size_t from = mark();
    openLesson(rows[i][0], rows[i][1]);
    run("back\nwait 400\nassert scene scenebasics");
    const auto moves = movesSince(from);
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[0], std::string(rows[i][1]) + " fade 200");
    EXPECT_EQ(moves[1], "scenebasics slideFromLeft 200");
    // The lesson just left is built afresh on its next visit.
    EXPECT_FALSE(app->rt().scenes().built(rows[i][1]));
  }
  run("tap \"BACK\"\nwait 400\nassert scene sceneintro");
}

TEST_F(BasicsTest, ReadingLessonsOpenAtTheirTopInTheirSizeAndScrollClearOfTheShade) {
  struct Case { const char* row; const char* scene; const char* title; float size; } cases[] = {
      {"voice", "scenebasicsvoice", "A MESSAGE ON YOUR VOICE", 14},
      {"health", "scenebasicshealth", "HEALTH", 13},
      {"tone", "scenebasicstone", "TONE", 14},
      {"range", "scenebasicsrange", "RANGE", 14},
  };
  // A squat 3:4 window, a 9:16 phone and a tall 9:20 one: the frame's height, and the shade worked
  // out from it, differ with the shape.
  for (auto [w, h] : {std::pair{360, 480}, std::pair{450, 800}, std::pair{1080, 2400}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    freshDocuments();
    launch({}, w, h);
    openMenu();
    for (const Case& c : cases) {
      SCOPED_TRACE(c.row);
      openLesson(c.row, c.scene);
      run("wait 300");
      // These references hold only while the lesson is open. Leaving it drops the scene, so the
      // check after the return looks the lesson up again.
      auto& lesson = scene<SceneBasicsRead>(c.scene);
      ScrollView& box = *lesson.textBox().view;
      ASSERT_TRUE(app->findVisibleText(c.title));
      const auto lines = linesOf(box);
      ASSERT_FALSE(lines.empty());
      for (Text* t : lines) EXPECT_EQ(t->size(), c.size) << t->text();
      // Scrolled to its end, the last line with words stands above the shade.
      box.scrollToEnd();
      run("wait 50");
      // Ends as the last line with words; the empty lines after it are there to be scrolled under
      // the shade and are passed over.
      Text* last = nullptr;
      for (Text* t : lines)
        if (!t->text().empty()) last = t;
      ASSERT_TRUE(last);
      // The view's own origin, carried into screen content units, the same units that
      // contentBounds() uses.
      const float frameTop = box.contentTransform().apply({0, 0}).y;
      // With a frame top of 60, a height of 400 and a shade of 40, say, the shade begins at 420,
      // and the last words must end there or higher.
      const float shadeTop = frameTop + box.frameHeight() - lessonFootShade(box.frameHeight());
      // The half unit absorbs rounding in the scaled positions.
      EXPECT_LE(last->contentBounds().yMax, shadeTop + 0.5f) << last->text();
      // Left scrolled down, the lesson opens at its top next time.
      run("back\nwait 400");
      openLesson(c.row, c.scene);
      EXPECT_EQ(scene<SceneBasicsRead>(c.scene).textBox().view->scrollY(), 0.f);
      run("back\nwait 400\nassert scene scenebasics");
    }
    // The app must be gone before the next shape clears the documents and launches another.
    app.reset();
  }
}

TEST_F(BasicsTest, HealthItemsEachFitOneLineOfTheScreen) {
  launch();
  openMenu();
  openLesson("health", "scenebasicshealth");
  for (Text* t : linesOf(*scene<SceneBasicsRead>("scenebasicshealth").textBox().view)) {
    // Takes the starts of items and their continuations alike, the same two marks that the text
    // test looks for.
    if (!t->text().empty() && (t->text()[0] == '>' || t->text()[0] == ' ')) {
      // lines() gives the lines after wrapping, so more than one means that the screen broke an
      // item where its text did not.
      EXPECT_EQ(t->lines().size(), 1u) << t->text();
    }
  }
}

TEST_F(BasicsTest, EmptyLinesLeaveOneLineOfSpaceEach) {
  launch();
  openMenu();
  openLesson("range", "scenebasicsrange");
  const auto lines = linesOf(*scene<SceneBasicsRead>("scenebasicsrange").textBox().view);
  auto heading = std::find_if(lines.begin(), lines.end(), [](Text* t) { return t->text() == "VOCAL FRY"; });
  ASSERT_NE(heading, lines.end());
  // Guards the steps back below: the paragraph is three lines before the heading, with two empty
  // lines between.
  ASSERT_GE(heading - lines.begin(), 3);
  Text* paragraph = *(heading - 3);
  const float line = (*(heading - 1))->height;
  // An empty text must still take up a real line's height; if it shrank to nothing, the equation
  // below would hold with no gap at all.
  EXPECT_GT(line, 10.f);
  // With a paragraph at y 100 that is 51 high and empty lines of 17, the heading must stand at
  // 185, leaving no room for extra spacing.
  EXPECT_FLOAT_EQ((*heading)->y, paragraph->y + paragraph->height + 2 * line);
}
