#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "LanguageTestPaths.h"
#include "language/rules/SyntaxRuleSet.h"
#include "language/syntax/SyntaxVocabulary.h"

namespace {

SyntaxRuleSet Read(const char* body) {
  return SyntaxRuleSet::FromText(QStringLiteral("<rules>") + QString::fromLatin1(body) + QStringLiteral("</rules>"));
}

TEST(SyntaxRuleReader, DefinesOfUnknownTypeAreDroppedAndSetsWithoutLogicKept) {
  const SyntaxRuleSet rules = Read(R"(<define key="a" type="Pattern"/><define key="b" type="set"/>
                                      <define key="c" type="pattern"><logic type="token" key="Label"/></define>
                                      <define key="d"/>)");
  ASSERT_EQ(rules.defines.size(), 2);
  EXPECT_EQ(rules.defines.at(0).key, QStringLiteral("b"));
  EXPECT_EQ(rules.defines.at(0).type, DefineType::Set);
  EXPECT_TRUE(rules.defines.at(0).logic.isEmpty());
  EXPECT_EQ(rules.defines.at(1).info, QStringLiteral("c"));  // info defaults to the key
  EXPECT_EQ(rules.defines.at(1).logic.at(0).tokenType, TokenType::Label);
}

TEST(SyntaxRuleReader, LogicDefaultsAndExactTrue) {
  const SyntaxRuleSet rules = Read(R"(<instruction key="i">
      <logic type="token"/>
      <logic type="token" key="SemiColon" spPreAllow="yes" spPostAllow="True" optional="true" spPreSize="x" spPostSize="3"/>
      <logic type="token" key="semicolon"/>
      <logic type="Token"/><logic/>
      <logic type="motionTarget" devSpPreReq="true"/></instruction>)");
  ASSERT_EQ(rules.instructions.size(), 1);
  const QList<SyntaxLogic>& logic = rules.instructions.first().logic;
  ASSERT_EQ(logic.size(), 4);  // "Token" and a logic without type are dropped
  const SyntaxLogic& plain = logic.at(0);
  EXPECT_FALSE(plain.optional);
  EXPECT_FALSE(plain.spPreReq);
  EXPECT_FALSE(plain.spPostReq);
  EXPECT_TRUE(plain.spPreAllow);
  EXPECT_TRUE(plain.spPostAllow);
  EXPECT_FALSE(plain.devSpPreReq);
  EXPECT_FALSE(plain.devSpPostReq);
  EXPECT_EQ(plain.spPreSize, 1);
  EXPECT_EQ(plain.spPostSize, 1);
  const SyntaxLogic& odd = logic.at(1);
  EXPECT_EQ(odd.tokenType, TokenType::SemiColon);
  EXPECT_FALSE(odd.spPreAllow);   // "yes" is not "true"
  EXPECT_FALSE(odd.spPostAllow);  // nor is "True"
  EXPECT_TRUE(odd.optional);
  EXPECT_EQ(odd.spPreSize, 0);
  EXPECT_EQ(odd.spPostSize, 3);
  EXPECT_EQ(logic.at(2).tokenType, 0);
  EXPECT_EQ(logic.at(3).kind, LogicKind::MotionTarget);
  EXPECT_TRUE(logic.at(3).devSpPreReq);
}

TEST(SyntaxRuleReader, InstructionsKeepFileOrderAndNestedDefinesAreNotRead) {
  const SyntaxRuleSet rules = Read(R"(<instruction key="b" invoke="True"/>
      <instruction><define key="inner" type="pattern"/></instruction>
      <instruction key="a" info="First" invoke="true"/><other><define key="x" type="set"/></other>)");
  EXPECT_TRUE(rules.defines.isEmpty());
  ASSERT_EQ(rules.instructions.size(), 3);
  EXPECT_FALSE(rules.instructions.at(0).invoke);
  EXPECT_EQ(rules.instructions.at(0).info, QStringLiteral("b"));
  EXPECT_TRUE(rules.instructions.at(1).key.isEmpty());
  EXPECT_TRUE(rules.instructions.at(1).info.isEmpty());
  EXPECT_TRUE(rules.instructions.at(2).invoke);
  EXPECT_EQ(rules.instructions.at(2).info, QStringLiteral("First"));
}

TEST(SyntaxRuleReader, MissingOrMalformedFileGivesEmptyRules) {
  QTemporaryDir folder;
  const SyntaxRuleSet missing(folder.filePath(QStringLiteral("syntax.xml")));
  EXPECT_TRUE(missing.defines.isEmpty());
  EXPECT_TRUE(missing.instructions.isEmpty());
  const SyntaxRuleSet malformed = SyntaxRuleSet::FromText(QStringLiteral("<rules><define key=\"a\" type=\"set\">"));
  EXPECT_TRUE(malformed.defines.isEmpty());
  EXPECT_EQ(missing.controller.maxAxis, 1);
}

TEST(SyntaxRuleReader, DefaultConstructorReadsTheDataFolder) {
  qputenv("TERVO_DATA_DIR", LanguageFixtureDir().toLocal8Bit());
  const SyntaxRuleSet rules;
  EXPECT_FALSE(rules.instructions.isEmpty());
  EXPECT_NE(rules.FindDefine(QStringLiteral("variable")), nullptr);
}

}  // namespace
