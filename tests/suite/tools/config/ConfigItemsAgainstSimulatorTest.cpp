// Our utility.xml against the simulator: every item of every model's layout, written through
// its own set form (or the row commands of its key) and read back through its own get form, on a
// simulated controller of that model, gives back what was written. So the templates, the value
// translation and the display forms agree with what a controller takes and answers.

#include "tools/config/items/ConfigDefinitionFile.h"
#include "tools/config/items/ConfigItem.h"
#include "tools/config/table/ConfigTableLayout.h"

#include "data/DataFileDocument.h"
#include "data/catalogue/ControllerCatalogue.h"
#include "sim/Controller.h"
#include "sim/config/ParameterStore.h"

#include <QDomDocument>
#include <QHash>
#include <QStringList>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// Every refCheck of our layouts is met by this firmware version.
constexpr const char* kEveryRevision = "1.0c cer";

class Replies : public ctlsim::SimOutput
{
public:
    void SendReply(ctlsim::ChannelId, ctlsim::ViaTag, const std::string& bytes) override
    {
        text += bytes;
    }
    void SendUnsolicited(ctlsim::ChannelId, ctlsim::UnsolicitedKind, const std::string&) override {}
    void CloseChannel(ctlsim::ChannelId) override {}
    void Wake() override {}
    std::string text;
};

// A simulated controller of one model on a clock that stands still.
class Controller
{
public:
    explicit Controller(const ctlsim::ControllerIdentity& identity)
        : m_sim(identity, [] { return std::uint64_t(1000); })
    {
        m_sim.SetOutput(&m_replies);
        m_peer = m_sim.OpenChannel(ctlsim::ChannelKind::Stream);
    }
    // The reply to one command (ending in CR), as the tool cleans it: without the prompt and
    // the line end; "?" for a refusal.
    QString Exchange(const QString& command)
    {
        m_replies.text.clear();
        m_sim.Receive(m_peer, ctlsim::kViaCommandPort, command.toStdString());
        QString reply = QString::fromStdString(m_replies.text);
        if (reply.endsWith(QLatin1Char(':'))) reply.chop(1);
        return reply.trimmed();
    }
    std::string Revision() const { return m_sim.GetIdentity().RevisionText(); }

private:
    Replies m_replies;
    ctlsim::Controller m_sim;
    ctlsim::ChannelId m_peer = ctlsim::kNoChannel;
};

// What the test writes to a column of an item: a value that no column holds before, in the
// form a user types it.
QString ValueFor(const ConfigItem& item, int column)
{
    static const QHash<QString, QString> kFixed = {
        {QStringLiteral("VF"), QStringLiteral("8.2")},
        {QStringLiteral("PF"), QStringLiteral("9.1")},
        {QStringLiteral("LZ"), QStringLiteral("0")},
        {QStringLiteral("EO"), QStringLiteral("0")},  // echo on would change every reply
        {QStringLiteral("TM"), QStringLiteral("500")},
        {QStringLiteral("IA"), QStringLiteral("10.1.2.3")},
        {QStringLiteral("CC"), QStringLiteral("19200,0,1,0")},
        {QStringLiteral("SS"), QStringLiteral("1,2,3,4,5")},
        {QStringLiteral("SI"), QStringLiteral("1,2,3,4,5,6")},
        {QStringLiteral("DH"), QStringLiteral("1")},
    };
    if (kFixed.contains(item.key)) return kFixed.value(item.key);
    if (item.key == QLatin1String("GA")) return QString(QChar(QLatin1Char('A').unicode() + column));
    if (item.key == QLatin1String("BA") || item.key == QLatin1String("MO"))
        return QString::number(column % 2 == 0 ? 1 : 0);
    return QString::number(column + 7);
}

// The same value, as numbers where both are numbers ("7" and "7.0000").
bool SameValue(const QString& shown, const QString& written)
{
    bool shownIsNumber = false;
    bool writtenIsNumber = false;
    const double a = shown.toDouble(&shownIsNumber);
    const double b = written.toDouble(&writtenIsNumber);
    if (shownIsNumber && writtenIsNumber) return std::fabs(a - b) < 1e-9;
    return shown == written;
}

class ConfigItemsAgainstSimulatorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::optional<QDomDocument> file =
            ReadDataFileDocument(QLatin1String(kConfigDefinitionFileName));
        ASSERT_TRUE(file.has_value());
        m_document = *file;
        m_definitions = ReadConfigDefinitions(m_document);
        ASSERT_FALSE(m_definitions.isEmpty());
    }

    // Writes every column of the record and reads each back; returns the failures.
    QStringList RoundTrip(Controller& controller, const ConfigItem& record, int columns)
    {
        QStringList failures;
        QStringList values;
        for (int column = 0; column < columns; ++column)
            values << ValueFor(record, column);
        QStringList writes;
        if (IsRowCommandKey(record.key)) {
            writes = BuildRowCommands(record, values);
        } else {
            for (int column = 0; column < columns; ++column)
                writes << record.SetCommand(column, values.at(column));
        }
        for (const QString& command : writes) {
            if (command.isEmpty()) continue;
            const QString reply = controller.Exchange(command);
            if (reply.contains(QLatin1Char('?')))
                failures << record.key + QStringLiteral(": ") + command.trimmed() +
                                QStringLiteral(" refused");
        }
        for (int column = 0; column < columns; ++column) {
            const QString command = record.GetCommand(column);
            const QString shown = record.DisplayValue(controller.Exchange(command));
            if (!SameValue(shown, record.DisplayValue(values.at(column))))
                failures << record.key + QStringLiteral(" column ") + QString::number(column) +
                                QStringLiteral(": ") + command.trimmed() +
                                QStringLiteral(" gave ") + shown + QStringLiteral(", not ") +
                                values.at(column);
        }
        return failures;
    }

    QDomDocument m_document;
    QList<ConfigItem> m_definitions;
};

TEST_F(ConfigItemsAgainstSimulatorTest, EveryItemOfEveryLayoutGivesBackWhatWasWritten)
{
    int modelsTried = 0;
    for (const ControllerInfo& info : ListControllerInfos()) {
        SCOPED_TRACE(info.name.toStdString());
        ctlsim::ControllerIdentity identity = ctlsim::ControllerIdentity::Default();
        identity.Version = kEveryRevision;
        ASSERT_TRUE(ctlsim::ControllerIdentity::FromModelName(
            info.name.toStdString(), ctlsim::kDefaultSerialNumber, identity));
        Controller controller(identity);
        const QString revision = QString::fromStdString(controller.Revision());
        int items = 0;
        for (int section = kFirstConfigSection; section <= kLastConfigSection; ++section) {
            for (const ConfigItem& row :
                 ReadDisplayRows(m_document, info.name, revision, section, m_definitions)) {
                if (!row.IsItem() || row.readOnly ||
                    (row.set.isEmpty() && !IsRowCommandKey(row.key)))
                    continue;
                const int columns =
                    section == ConfigKindReserved ? 1 : ConfigColumnCount(row, info);
                for (const ConfigItem& record :
                     ExpandArrayItem(row, info, ctlsim::ParameterStore::kQueriedLastChannel)) {
                    ++items;
                    for (const QString& failure : RoundTrip(controller, record, columns))
                        ADD_FAILURE() << failure.toStdString();
                }
            }
        }
        EXPECT_GT(items, 0);
        ++modelsTried;
    }
    EXPECT_GT(modelsTried, 5);
}

}  // namespace
