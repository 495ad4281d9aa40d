#include <gtest/gtest.h>

#include "script/qsx_runtime.h"
#include "support/archive_fixtures.h"
#include "qsx_test_scripts.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;
using qsxtest::Script;
using testing::Bytes;
using testing::TempDir;

struct QsxChildScripts : ::testing::Test {
    TempDir dir{"qsx-child"};

    void write(std::string_view name, const Script& script) { testing::writeFileBytes(dir / name, script.finish()); }

    QsxRuntime load() {
        auto rt = loadQsxScript(dir / "SCRIPT.QSX", dir.path(), 0, 0, 0);
        EXPECT_TRUE(rt.ok()) << (rt.ok() ? "" : rt.error());
        return std::move(rt.value());
    }
};

TEST_F(QsxChildScripts, ChildRunsAndReturnsWithProtectedVariablesRestored) {
    write("SCRIPT.QSX", Script().inc(0x107).inc(0x287).loadScript("child.qsx").label("back").nop().loopStart());
    write("Child.QSX", Script().inc(0x107).inc(0x107).inc(0x287).returnScript(5));
    QsxRuntime rt = load();
    auto booted = rt.boot();
    ASSERT_TRUE(booted.ok()) << booted.error();
    EXPECT_FALSE(rt.inChildScript());
    EXPECT_EQ(rt.scriptPath(), dir / "SCRIPT.QSX");
    EXPECT_EQ(rt.variables()[0x107], 1);  // the child's two increments are undone
    EXPECT_EQ(rt.variables()[0x287], 2);  // outside the protected range the child's write stays
    EXPECT_EQ(rt.variables()[0x102], 5);
    EXPECT_EQ(rt.activeLoop(), rt.script().size() - 1);
}

TEST_F(QsxChildScripts, ChildIsFoundWhateverItsCaseAndParksAtItsOwnLoop) {
    write("SCRIPT.QSX", Script().loadScript("child.qsx"));
    write("Child.QSX", Script().nop().loopStart().loopEnd());
    QsxRuntime rt = load();
    ASSERT_TRUE(rt.boot().ok());
    EXPECT_TRUE(rt.inChildScript());
    EXPECT_EQ(rt.scriptPath(), dir / "Child.QSX");
    EXPECT_EQ(rt.activeLoop(), 1);
    ASSERT_TRUE(rt.parentScript().has_value());
    EXPECT_EQ(rt.parentScript()->returnAddress, 11);
    EXPECT_EQ(rt.parentScript()->scriptPath, dir / "SCRIPT.QSX");
}

TEST_F(QsxChildScripts, LoadScriptErrors) {
    write("child.qsx", Script().loadScript("child.qsx"));  // would nest
    fs::create_directories(dir / "folder.qsx");
    struct Case {
        Script script;
        std::string error;
    };
    const Case cases[] = {
        {Script().nop().b(0x3F), "Truncated QSX LOADSCRIPT filename"},
        {Script().b(0x3F).text("child.qsx"), "Truncated QSX LOADSCRIPT filename"},
        {Script().loadScript(""), "Cannot find QSX child script "},
        {Script().loadScript("missing.qsx"), "Cannot find QSX child script missing.qsx"},
        {Script().loadScript("folder.qsx"), "Cannot find QSX child script folder.qsx"},
        {Script().loadScript("../child.qsx"), "Cannot find QSX child script ../child.qsx"},
        {Script().loadScript("\xff\xfe.qsx"), "Cannot find QSX child script \xff\xfe.qsx"},
        {Script().loadScript("child.qsx"), "Nested QSX LOADSCRIPT is not supported by the original ZKW VM"},
        {Script().nop().returnScript(1), "RETURNSCRIPT at 0x0001 has no parent script"},
    };
    for (const auto& c : cases) {
        write("SCRIPT.QSX", c.script);
        QsxRuntime rt = load();
        const auto booted = rt.boot();
        ASSERT_FALSE(booted.ok());
        EXPECT_EQ(booted.error(), c.error);
    }
}

TEST_F(QsxChildScripts, NamesThatAreNotTextStillWork) {
    // Script bytes name the child; they need not be valid UTF-8.
    write("SCRIPT.QSX", Script().loadScript("\xE9T\xFF.QSX"));
    write("\xE9t\xFF.qsx", Script().nop().loopStart().loopEnd());
    QsxRuntime rt = load();
    auto booted = rt.boot();
    ASSERT_TRUE(booted.ok()) << booted.error();
    EXPECT_TRUE(rt.inChildScript());
    EXPECT_EQ(rt.scriptPath(), dir / "\xE9t\xFF.qsx");
}

TEST_F(QsxChildScripts, OversizedChildIsRejected) {
    write("SCRIPT.QSX", Script().loadScript("big.qsx"));
    testing::writeFileBytes(dir / "big.qsx", Bytes(0x10000, 0x00));
    QsxRuntime rt = load();
    const auto booted = rt.boot();
    ASSERT_FALSE(booted.ok());
    EXPECT_NE(booted.error().find("is too large for 16-bit script addresses"), std::string::npos) << booted.error();
    EXPECT_FALSE(rt.inChildScript());
}

TEST_F(QsxChildScripts, ReturnRestoresTheParentsCallDepth) {
    write("SCRIPT.QSX", Script()
                            .call("a")
                            .label("a")
                            .call("b")
                            .label("b")
                            .loadScript("c.qsx")
                            .loopStart());
    write("c.qsx", Script().call("sub").label("sub").call("sub2").label("sub2").returnScript(0));
    QsxRuntime rt = load();
    auto booted = rt.boot();
    ASSERT_TRUE(booted.ok()) << booted.error();
    EXPECT_EQ(rt.callDepth(), 2u);
    EXPECT_FALSE(rt.inChildScript());
}

TEST_F(QsxChildScripts, LoadGameInAChildSurvivesTheReturn) {
    Bytes save(qsxVariableCount, 0);
    save[0x107] = 0xAB;
    save[0x200] = 0xCD;
    save[0x300] = 0xEF;
    testing::writeFileBytes(dir / "save.0", save);
    write("SCRIPT.QSX", Script().loadScript("menu.qsx").loopStart());
    // Variable 0x10 holds the slot (0).
    write("menu.qsx", Script().inc(0x107).loadGame(0x10).returnScript(1));
    QsxRuntime rt = load();
    auto booted = rt.boot();
    ASSERT_TRUE(booted.ok()) << booted.error();
    EXPECT_FALSE(rt.inChildScript());
    EXPECT_EQ(rt.variables()[0x107], 0xAB);
    EXPECT_EQ(rt.variables()[0x200], 0xCD);
    EXPECT_EQ(rt.variables()[0x300], 0xEF);
    EXPECT_EQ(rt.variables()[0x102], 1);
}

TEST_F(QsxChildScripts, RunFailingInsideANewChildGoesBackToTheLastLoop) {
    write("SCRIPT.QSX", Script()
                            .nop()
                            .loopStart()
                            .keyAction('p', "puzzle")
                            .loopEnd()
                            .label("puzzle")
                            .loadScript("bad.qsx"));
    write("bad.qsx", Script().inc(0x107).inc(0x300).ret(0));  // RET with an empty stack fails
    QsxRuntime rt = load();
    ASSERT_TRUE(rt.boot().ok());
    ASSERT_EQ(rt.activeLoop(), 1);
    auto key = rt.handleKey('p');
    ASSERT_FALSE(key.ok());
    EXPECT_EQ(key.error(), "RET at 0x0006 has an empty QSX call stack");
    // Back in the main script at its loop: input still reaches the game.
    EXPECT_FALSE(rt.inChildScript());
    EXPECT_EQ(rt.scriptPath(), dir / "SCRIPT.QSX");
    EXPECT_EQ(rt.activeLoop(), 1);
    EXPECT_EQ(rt.variables()[0x107], 0);  // the child is unwound like a return
    EXPECT_EQ(rt.variables()[0x300], 1);  // other writes stay, as after any failed run
    auto again = rt.handleKey('p');
    ASSERT_FALSE(again.ok());  // the key still reaches the loop
    EXPECT_EQ(again.error(), "RET at 0x0006 has an empty QSX call stack");
}

TEST_F(QsxChildScripts, RunFailingAfterReturningGoesBackIntoTheChild) {
    write("SCRIPT.QSX", Script().loadScript("puz.qsx").ret(0));  // the parent fails after the return
    write("puz.qsx", Script().nop().loopStart().keyAction('x', "done").loopEnd().label("done").returnScript(3));
    QsxRuntime rt = load();
    ASSERT_TRUE(rt.boot().ok());
    ASSERT_TRUE(rt.inChildScript());
    auto key = rt.handleKey('x');
    ASSERT_FALSE(key.ok());
    EXPECT_TRUE(rt.inChildScript());
    EXPECT_EQ(rt.scriptPath(), dir / "puz.qsx");
    EXPECT_EQ(rt.activeLoop(), 1);
}

}  // namespace
}  // namespace tavrin
