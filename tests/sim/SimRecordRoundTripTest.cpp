// The simulator's data records, decoded with the suite's own map and field decoders, give back
// what the simulator put in them, for every model and remote-I/O variant; a few items are
// checked at byte offsets worked out by hand from map.xml, so that a fault shared by both
// sides of the round trip cannot hide.

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "sim/AnalogDemoSignal.h"
#include "sim/Controller.h"
#include "sim/DataRecord.h"
#include "sim/SimModel.h"
#include "helper/TervoHelper.h"
#include "data/catalogue/ControllerCatalogue.h"
#include "data/records/DataRecordField.h"
#include "data/records/DataRecordMap.h"

using namespace ctlsim;

namespace {

// Builds simulator records from one fixed sample and reads them back in two ways. The round trip
// walks the items of each model, finds their descriptors in the table read from map.xml, and
// compares the decoded values with RecordItemValue cut to the field's width. The next test reads
// raw bytes at fixed offsets instead, and the last checks the layout and identity of the
// remote-I/O variants. The controllers get a clock that stays at 0; the varying values come from
// the sample.
constexpr std::size_t kMaxRecordLength = 450;  // one controller packet

DataRecordSample SomeSample()
{
    DataRecordSample sample;
    // Above 65535 on purpose, so a 16-bit field must wrap: 123457 - 65536 = 57921.
    sample.Sample = 123457;
    sample.LastError = 21;
    // Four different bytes, so a wrong byte order would show.
    sample.TimeMs = 0x01020304;
    sample.LastInterrupt = 0xF3;
    sample.DemoJog = true;
    return sample;
}

ControllerIdentity IdentityOf(const char* model, int variant)
{
    ControllerIdentity identity = ControllerIdentity::Default();
    EXPECT_TRUE(ControllerIdentity::FromModelName(model, kDefaultSerialNumber, identity)) << model;
    // Variant 0 means that the one chosen by FromModelName stays. SetVariant must not be called
    // for a motion controller, which refuses it.
    if (variant != 0) {
        EXPECT_TRUE(identity.SetVariant(variant)) << model << " " << variant;
    }
    return identity;
}

std::uint64_t LittleEndian(const std::string& record, std::size_t offset, std::size_t size)
{
    std::uint64_t value = 0;
    // Goes from the last byte to the first, so the bytes 34 12 (hex) give 0x1234. The at() call
    // throws if the field reaches past the record.
    for (std::size_t i = size; i-- > 0;)
        value = (value << 8) | static_cast<unsigned char>(record.at(offset + i));
    return value;
}

// What the decoder must read for an item the simulator wrote: its width, sign-extended when
// the map says signed.
qint64 Expected(const RecordFieldDescriptor& descriptor, std::uint64_t value)
{
    // Bytes and bit fields both count as 8 bits here; the bit fields are cut further below. With
    // 32 bits at most, the 64-bit shift for the mask stays defined.
    const int bits = descriptor.dataType == DataWord   ? 16
                     : descriptor.dataType == DataLong ? 32
                                                       : 8;
    const std::uint64_t mask = (std::uint64_t(1) << bits) - 1;
    std::uint64_t masked = value & mask;
    // A bit field keeps its lowest `length` bits and is not sign-extended: length 3 keeps value &
    // 7.
    if (descriptor.dataType == DataBit) return qint64(value & ((1u << descriptor.length) - 1));
    // With the top bit set, 2 to the power of the width is taken off. For a signed word 0xFFFE
    // that is 65534 - 65535 - 1 = -2.
    if (descriptor.signedness == SignednessSigned && (masked >> (bits - 1)) != 0)
        return qint64(masked) - qint64(mask) - 1;
    return qint64(masked);
}

QString HexOf(std::uint64_t value, int bytes)
{
    QString text = QStringLiteral("0x");
    // Lowest byte first, in record order: 0x1234 in two bytes becomes "0x3412".
    for (int i = 0; i < bytes; ++i)
        text += QString::asprintf("%2.2X", unsigned((value >> (8 * i)) & 0xFF));
    return text;
}

struct ModelCase {
    const char* name;
    int variant;
};

std::vector<ModelCase> EveryModelAndVariant()
{
    std::vector<ModelCase> cases;
    for (const TervoModel& model : kTervoModels) {
        if (model.Id != MODEL_OS) cases.push_back({model.Name, 0});
    }
    // These come on top of the plain names, so a model with variants is also tried with its
    // default one.
    for (const TervoModelVariant& variant : kTervoModelVariants)
        cases.push_back({variant.Name, variant.Variant});
    return cases;
}

TEST(SimRecordRoundTrip, EveryModelsRecordDecodesToWhatTheSimulatorPutInIt)
{
    const DataRecordSample sample = SomeSample();
    for (const ModelCase& model : EveryModelAndVariant()) {
        SCOPED_TRACE(std::string(model.name) + " variant " + std::to_string(model.variant));
        Controller controller(IdentityOf(model.name, model.variant),
                              [] { return std::uint64_t(0); });
        // A reference into the controller, which therefore has to live until the end of this
        // round.
        const SimModel& sim = controller.GetModel();
        ASSERT_FALSE(sim.MapDevice.empty());
        ASSERT_FALSE(sim.Items.empty()) << "no map device " << sim.MapDevice;
        const DataRecordLayout& qz = sim.Layout;
        // The length is the 4-byte header plus the axis, general and I/O blocks. VXR4080, for
        // instance, has 8 axes of 36 bytes, 288 of its 364 bytes.
        EXPECT_EQ(sim.RecordLength,
                  4 + std::size_t(qz.Axes) * qz.AxisBytes + qz.GeneralBytes + qz.IoBytes);
        EXPECT_LE(sim.RecordLength, kMaxRecordLength);

        const std::string bytes = BuildDataRecord(sim, sample);
        ASSERT_EQ(bytes.size(), sim.RecordLength);
        EXPECT_EQ(static_cast<unsigned char>(bytes[0]), kRecordTag);
        // The header carries the record's own length in bytes 2 and 3, low byte first.
        EXPECT_EQ(LittleEndian(bytes, 2, 2), sim.RecordLength);
        const QByteArray record(bytes.data(), int(bytes.size()));

        const QString device = QString::fromStdString(sim.MapDevice);
        RecordFieldTable table;
        DataRecordMap map(QStringLiteral("map.xml"));
        ASSERT_FALSE(map.Read(device, table, ControllerInfoById(sim.CatalogueId), false).isEmpty());
        int decoded = 0;
        for (const RecordItem& item : sim.Items) {
            // The table's keys start with the map device, while the simulator's items are named
            // without it.
            const QString key = device + QLatin1Char(':') + QString::fromStdString(item.Key);
            ASSERT_TRUE(table.count(key)) << item.Key;
            const RecordFieldDescriptor& descriptor = *table.at(key);
            DataRecordField field(key, descriptor.dataType, descriptor.signedness,
                                  descriptor.length, descriptor.offset, descriptor.bit,
                                  descriptor.option, 0, 0.0, 0.0);
            const std::uint64_t value = RecordItemValue(item, sample);
            // A byte field longer than one byte is shown as hex text, so its text is compared; the
            // other items are compared as numbers.
            if (descriptor.dataType == DataByte && descriptor.length > 1) {
                EXPECT_EQ(field.FormatValue(record, false, nullptr, false),
                          HexOf(value, descriptor.length))
                    << item.Key;
            } else {
                EXPECT_EQ(field.ReadRaw(record), Expected(descriptor, value)) << item.Key;
            }
            ++decoded;
        }
        EXPECT_GT(decoded, 0);
        EXPECT_EQ(table.at(device + QStringLiteral(":Header:Sample"))->scope,
                  QStringLiteral("TIME"));
    }
}

TEST(SimRecordRoundTrip, ItemsSitAtTheirHandComputedOffsets)
{
    const DataRecordSample sample = SomeSample();
    const auto recordOf = [&sample](const char* name, int variant) {
        // The controller lives only inside the lambda; the record is returned as a string of its
        // own.
        Controller controller(IdentityOf(name, variant), [] { return std::uint64_t(0); });
        return BuildDataRecord(controller.GetModel(), sample);
    };
    // Every record: the sample count of its slot right after the 4-byte header, 16 bits.
    const std::string m4 = recordOf("VXR7040", 0);
    // 64 bytes before the axes and 4 axes of 36 bytes: 64 + 144 = 208.
    ASSERT_EQ(m4.size(), 208u);
    EXPECT_EQ(LittleEndian(m4, 4, 2), 123457u & 0xFFFF);
    // General status at 8: the error code first.
    EXPECT_EQ(LittleEndian(m4, 8, 1), 21u);
    // Axes at 64, 36 bytes each; the motor position at 8 within: axis B moves 20 counts a sample.
    EXPECT_EQ(LittleEndian(m4, 64 + 36 + 8, 4), std::uint32_t(20 * 123457));
    // Its analog inputs are read unsigned: the demo signal swings around mid-scale there.
    EXPECT_EQ(LittleEndian(m4, 64 + 28, 2),
              static_cast<std::uint16_t>(AnalogDemoValue(0, sample.TimeMs, true)))
        << "axis A analog input, unsigned word";
    DataRecordSample still = sample;
    still.AnalogDemo = false;
    Controller m4Controller(IdentityOf("VXR7040", 0), [] { return std::uint64_t(0); });
    EXPECT_EQ(LittleEndian(BuildDataRecord(m4Controller.GetModel(), still), 64 + 28, 2),
              std::uint32_t(kAnalogUnsignedZero))
        << "--analog-demo off: mid-scale";

    const std::string m8 = recordOf("VXR4080", 0);
    // 76 bytes before the axes and 8 axes of 36 bytes: 76 + 288 = 364.
    ASSERT_EQ(m8.size(), 364u);
    EXPECT_EQ(LittleEndian(m8, 8 + 20, 1), 0xF3u) << "the last interrupt, general status byte 20";
    // Axis H has index 7, so its torque starts at byte 76 + 252 + 24 = 352.
    EXPECT_EQ(LittleEndian(m8, 76 + 7 * 36 + 24, 4), 8000u) << "axis H torque";

    const std::string twoAxes = recordOf("ZEB-R100", 0);
    // 56 bytes before the axes and 2 axes of 28 bytes: 56 + 56 = 112.
    ASSERT_EQ(twoAxes.size(), 112u);
    EXPECT_EQ(LittleEndian(twoAxes, 56 + 26, 2),
              static_cast<std::uint16_t>(AnalogDemoValue(0, sample.TimeMs, false)))
        << "axis A analog input (its demo signal), 28-byte axes";
    EXPECT_EQ(LittleEndian(twoAxes, 56 + 28 + 20, 4), 20u * 1024) << "axis B velocity";

    const std::string sixBanks = recordOf("ZEB-Q400", 3);
    // With no axes, the I/O block starts at byte 12, after 4 header and 8 general bytes; its 60
    // bytes make 72.
    ASSERT_EQ(sixBanks.size(), 72u);
    EXPECT_EQ(LittleEndian(sixBanks, 12 + 36, 4), kSimInputBits & 0xFFFFFFFF)
        << "inputs at I/O byte 36";
    EXPECT_EQ(LittleEndian(sixBanks, 12 + 48, 4), 123457u) << "pulse count after I/O and Out3";
}

TEST(SimRecordRoundTrip, RemoteIoVariantsAnswerTheirOwnQz)
{
    // The third QZ number is the size of the I/O block. It differs in every row, so a mixed-up
    // variant shows.
    const struct {
        int variant;
        const char* qz;
        const char* device;
    } cases[] = {
        {1, " 0, 8, 52, 0\r\n:", "MAP_RIO_1"},
        {2, " 0, 8, 68, 0\r\n:", "MAP_RIO_2"},
        {3, " 0, 8, 60, 0\r\n:", "MAP_RIO_3"},
        {4, " 0, 8, 64, 0\r\n:", "MAP_RIO_4"},
        {5, " 0, 8, 76, 0\r\n:", "MAP_RIO_Q5"},
        // The smallest unit keeps the catalogue's map device as it is.
        {6, " 0, 8, 48, 0\r\n:", "MAP_RIO"},
    };
    for (const auto& c : cases) {
        Controller controller(IdentityOf("ZEB-Q400", c.variant), [] { return std::uint64_t(0); });
        // The layout's text is wrapped in the leading space and the line end with prompt of a sent
        // reply.
        EXPECT_EQ(" " + controller.GetLayout().QzText() + "\r\n:", c.qz) << c.variant;
        EXPECT_EQ(controller.GetModel().MapDevice, c.device) << c.variant;
        EXPECT_EQ(controller.GetIdentity().ModelName, c.variant == 5 ? "ZEB-Q500" : "ZEB-Q400");
    }
    ControllerIdentity q500 = IdentityOf("ZEB-Q400", 5);
    EXPECT_EQ(q500.RevisionText().rfind("ZEB-Q500 Rev ", 0), 0u);
    // The other name does not make another model: the text ZEB-Q500 still leads to the id of
    // ZEB-Q400.
    EXPECT_EQ(TervoGetModelIdFromStr(q500.ModelName.c_str()), MODEL_ZEB_Q400);
    EXPECT_FALSE(q500.SetVariant(7));
    // IdentityOf does not call SetVariant for 0, so the 5 can only come from the name, here even
    // in lower case.
    ControllerIdentity byName = IdentityOf("zeb-q500", 0);
    EXPECT_EQ(byName.IoVariant, 5) << "the model text names its variant";
    EXPECT_EQ(byName.ModelName, "ZEB-Q500");
    EXPECT_EQ(IdentityOf("ZEB-Q400", 0).IoVariant, 1);
    ControllerIdentity motion = IdentityOf("VXR7040", 0);
    EXPECT_FALSE(motion.SetVariant(1)) << "a motion controller has no variants";
}

}  // namespace
