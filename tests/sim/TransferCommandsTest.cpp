// The simulator's transfer modes in-process, on a fake clock: program download and upload
// with its end markers, arrays, the master reset, and the firmware-update mode that records
// an image byte for byte.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/FirmwareImage.h"
#include "sim/Controller.h"
#include "sim/FirmwareMode.h"
#include "sim/TransferCommands.h"

using namespace ctlsim;

namespace {

// Drives an in-process Controller through Receive and Poll and checks the exact reply bytes for
// program, array and firmware transfers, resets and a few queries. Replies land in a per-channel
// buffer that Send clears before it passes bytes in, so its result holds what was answered without
// time passing. Delayed answers appear only after Advance has moved the shared clock and polled,
// and are then read from the same buffer. Image builders supply both arbitrary bytes and properly
// built firmware, because recording and flashing are checked separately. Tests that change
// behaviour do so through SetBehaviour before sending the command concerned.
class RecordingOutput : public SimOutput
{
public:
    void SendReply(ChannelId channel, ViaTag, const std::string& bytes) override
    {
        replies[channel] += bytes;
    }
    void SendUnsolicited(ChannelId, UnsolicitedKind, const std::string&) override {}
    void CloseChannel(ChannelId channel) override { closed.push_back(channel); }
    void Wake() override {}

    std::map<ChannelId, std::string> replies;
    std::vector<ChannelId> closed;
};

class TransferCommandsTest : public testing::Test
{
protected:
    // The clock lambda reads now through this, so now must stay declared before controller:
    // members are built in declaration order, and the clock then has its value of 1000 even if the
    // constructor asks for the time. Declaring output ahead of controller likewise makes it
    // outlive the controller that holds its address.
    TransferCommandsTest() : controller(ControllerIdentity::Default(), [this] { return now; })
    {
        controller.SetOutput(&output);
        a = controller.OpenChannel(ChannelKind::Stream);
    }

    // What the channel answers to bytes, within the same clock tick.
    std::string Send(const std::string& bytes, ChannelId channel = kNoChannel)
    {
        channel = channel != kNoChannel ? channel : a;
        // Clearing here, not after reading, leaves the buffer open for later ticks: a test can
        // call Advance and find the late answer in output.replies[a] without older text in front
        // of it.
        output.replies[channel].clear();
        controller.Receive(channel, kViaCommandPort, bytes);
        return output.replies[channel];
    }
    // Steps one millisecond at a time and polls at each, so a deadline inside the interval is met
    // at its own tick. A single jump of the clock would hide whether an answer came one
    // millisecond early or late.
    void Advance(std::uint64_t ms)
    {
        for (std::uint64_t i = 0; i < ms; ++i) {
            ++now;
            controller.Poll();
        }
    }

    std::uint64_t now = 1000;
    RecordingOutput output;
    Controller controller;
    ChannelId a = kNoChannel;
};

// Line i reads #Li;MG "line i";SB 1 plus a carriage return, which is 19 characters and twice the
// digits of i. For 200 lines that gives 210 + 2070 + 2500 = 4780 characters, enough for eleven
// blocks of 450.
std::string ProgramOfLines(int lines)
{
    std::string program;
    for (int i = 0; i < lines; ++i)
        program += "#L" + std::to_string(i) + ";MG \"line " + std::to_string(i) + "\";SB 1\r";
    return program;
}

TEST_F(TransferCommandsTest, DownloadIsSilentUntilTheBackslashAndUploadListsItWithBothMarkers)
{
    const std::string program = ProgramOfLines(200);
    EXPECT_EQ(Send("DL\r"), "");
    // Lines arrive in blocks that split lines anywhere; none is answered.
    for (std::size_t at = 0; at < program.size(); at += 450)
        EXPECT_EQ(Send(program.substr(at, 450)), "");
    EXPECT_EQ(Send("\\"), ":");
    EXPECT_EQ(controller.Transfers().Program(), program);

    // The store keeps bare carriage returns while the upload sends CR LF, so the expected listing
    // grows by one byte for each line.
    std::string listing;
    for (char c : program)
        listing += c == '\r' ? std::string("\r\n") : std::string(1, c);
    const std::string upload = Send("UL\r");
    EXPECT_GT(upload.size(), 4000u);
    EXPECT_EQ(upload, listing + "\x1A:");
    // Commands are taken again after the download.
    EXPECT_EQ(Send("WH\r"), "IHA\r\n:");
}

TEST_F(TransferCommandsTest, DownloadWithARefusedLineObjectsAtOnceAndKeepsTheOldProgram)
{
    // Stores a known program first; without it the final check could not tell a kept program from
    // an empty one.
    Send("DL\r");
    Send("A=1\r\\");
    ASSERT_EQ(controller.Transfers().Program(), "A=1\r");
    EXPECT_EQ(Send("DL\r"), "");
    EXPECT_EQ(Send("B=2\r"), "");
    // Longer than the model's program line ("maxProgCol" of its catalogue entry).
    const std::size_t maxColumns = std::size_t(controller.GetModel().MaxProgCol);
    EXPECT_EQ(maxColumns, 80u);
    // One character over the limit, 81 against 80, is refused as soon as its line ends, before the
    // backslash arrives.
    EXPECT_EQ(Send(std::string(maxColumns + 1, 'X') + "\r"), "?");
    // The failure end of a download: backslash and two carriage returns.
    EXPECT_EQ(Send("\\\r\r"), "?::");
    EXPECT_EQ(controller.Transfers().Program(), "A=1\r");
}

TEST_F(TransferCommandsTest, EmptyProgramUploadsOnlyTheEndMarker)
{
    EXPECT_EQ(Send("UL\r"), "\x1A:");
    EXPECT_EQ(Send("UL 1\r"), "?");
}

TEST_F(TransferCommandsTest, ArraysAreDefinedListedDownloadedAndUploaded)
{
    EXPECT_EQ(Send("DM A[4],BB[2]\r"), ":");
    EXPECT_EQ(Send("LA\r"), " A[4]\r\n BB[2]\r\n:");
    EXPECT_EQ(Send("QD A[]\r"), "");
    EXPECT_EQ(Send("1.5,2.5,"), "");
    // The values span two blocks, and only the backslash completes them. Three values for four
    // elements are accepted, and the fourth still reads 0.0000 below.
    EXPECT_EQ(Send("3.5\\"), ":");
    // An empty end index runs to the last element, while the next query's 1,2 shows that both
    // bounds are included.
    EXPECT_EQ(Send("QU A[],0,,1\r"), "1.5000, 2.5000, 3.5000, 0.0000\r\n:");
    EXPECT_EQ(Send("QU A[],1,2,1\r"), "2.5000, 3.5000\r\n:");
    EXPECT_EQ(Send("QU C[],0,,1\r"), "?");
    // Three values for the two elements of BB are refused as a whole transfer, whereas an array
    // that was never defined is refused already at its QD line.
    EXPECT_EQ(Send("QD BB[]\r1,2,3\\"), "?");
    EXPECT_EQ(Send("QD C[]\r"), "?");
}

TEST_F(TransferCommandsTest, MasterResetClearsProgramAndArraysButPlainResetKeepsThem)
{
    Send("DL\rA=1\r\\");
    Send("DM A[2]\r");
    EXPECT_EQ(Send("RS\r"), ":");
    // The colon comes first and the reset is checked a tick later, so the program must be read
    // after Advance, not straight after Send.
    Advance(1);
    EXPECT_EQ(controller.Transfers().Program(), "A=1\r");
    EXPECT_EQ(Send("\x12\x13\r"), ":");
    Advance(1);
    EXPECT_EQ(controller.Transfers().Program(), "");
    EXPECT_TRUE(controller.Transfers().Arrays().List().empty());
}

TEST_F(TransferCommandsTest, MasterResetDropsTheLinkForTheRebootTime)
{
    SimBehaviour behaviour;
    behaviour.RebootMs = 200;
    controller.SetBehaviour(behaviour);
    // The answer still gets out before the link drops; the channel is closed on the following
    // tick, and new channels are turned away until the 200 ms have passed.
    EXPECT_EQ(Send("\x12\x13\r"), ":");
    Advance(1);
    EXPECT_EQ(output.closed, std::vector<ChannelId>{a});
    EXPECT_EQ(controller.OpenChannel(ChannelKind::Stream), kNoChannel);
    Advance(200);
    EXPECT_NE(controller.OpenChannel(ChannelKind::Stream), kNoChannel);
}

// 131 is odd, so any 256 consecutive positions yield all 256 byte values. The sequence starts 7,
// 138, 13, which puts a carriage return at the third byte, where a command parser would wrongly
// end a line.
std::string ImageOf(std::size_t size)
{
    std::string image;
    for (std::size_t i = 0; i < size; ++i)
        image += static_cast<char>((i * 131 + 7) & 0xFF);  // every byte value, CR and ';' too
    return image;
}

TEST_F(TransferCommandsTest, FirmwareModeRecordsTheImageSilentlyAndAnswersColonAfterQuiet)
{
    struct Case {
        const char* Name;
        std::string Command;
    };
    const Case cases[] = {
        {"serial/PCI form", FirmwareModeCommandSerial()},
        {"Ethernet form", FirmwareModeCommandEthernet()},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.Name);
        // Both forms run on one controller and recorded images accumulate, so the count is
        // compared with its value before this round.
        const std::size_t before = controller.Transfers().FirmwareImages().size();
        const std::string image = ImageOf(5000);
        EXPECT_EQ(Send(test.Command), "");
        for (std::size_t at = 0; at < image.size(); at += 450) {
            EXPECT_EQ(Send(image.substr(at, 450)), "");
            Advance(kFirmwareIdleEndMs - 1);  // the longest pause does not end the image
        }
        EXPECT_EQ(output.replies[a], "");
        // The last block was followed by all but one millisecond of the idle time, so the
        // controller's next deadline has to be exactly one tick away.
        EXPECT_EQ(controller.NextDueMs(), now + 1);
        Advance(1);
        EXPECT_EQ(output.replies[a], ":");
        const std::vector<std::string> images = controller.Transfers().FirmwareImages();
        ASSERT_EQ(images.size(), before + 1);
        EXPECT_TRUE(images.back() == image) << "the recorded image differs";
        EXPECT_EQ(Send("DH0;TC\r"), ": 0\r\n:");
    }
}

TEST_F(TransferCommandsTest, FirmwareModeWaitsForTheFirstByteAndRefusesAWrongGuard)
{
    EXPECT_EQ(Send("Y1234,5678\r"), "?");
    EXPECT_EQ(Send(FirmwareModeCommandSerial()), "");
    // The idle time counts only from the first image byte. Three full periods of silence therefore
    // end nothing, and the single X afterwards starts the count and becomes a complete image.
    Advance(3 * kFirmwareIdleEndMs);
    EXPECT_EQ(output.replies[a], "");
    EXPECT_EQ(Send("X"), "");
    Advance(kFirmwareIdleEndMs);
    EXPECT_EQ(output.replies[a], ":");
    EXPECT_EQ(controller.Transfers().FirmwareImages().back(), "X");
}

std::string OurImage(std::uint8_t model, const std::string& revision, std::size_t payloadSize)
{
    const std::vector<std::uint8_t> image =
        tervo::BuildFirmwareImage(model, revision, std::vector<std::uint8_t>(payloadSize, 0x5A));
    // Built from the iterator range, so zero bytes inside the image do not cut the string short.
    return std::string(image.begin(), image.end());
}

TEST_F(TransferCommandsTest, StopAndAxisMotionQueries)
{
    EXPECT_EQ(Send("ST\r"), ":");
    // Starts from the current behaviour so that only the moving axes change; B then reports 1
    // while A stays at 0.
    SimBehaviour moving = controller.GetBehaviour();
    moving.MovingAxes = "B";
    controller.SetBehaviour(moving);
    EXPECT_EQ(Send("MG_BGA\r"), " 0.0000\r\n:");
    EXPECT_EQ(Send("MG_BGB\r"), " 1.0000\r\n:");
}

// A refused line also tells "TC1" why, whichever link the controller is on (the front ends
// share this path); the failure end of the download does not change it.
TEST_F(TransferCommandsTest, DownloadRefusesLinesPastTheLimitsOrHoldingTheRefusedText)
{
    // A zero in Lines or Columns sets no limit that these short programs meet: the third row has
    // both at zero and is refused for its text alone. A line exactly as long as Columns is already
    // too long, as the ten B characters against 10 show.
    struct Case {
        const char* Name;
        std::uint32_t Lines;
        std::uint32_t Columns;
        std::string Text;
        std::string Program;
        std::string Why;
    };
    const Case cases[] = {
        {"a line of the column limit", 0, 10, "", "A=1\r" + std::string(10, 'B') + "\rC=3\r",
         " 6 Program line too long\r\n:"},
        {"one line too many", 2, 0, "", "A=1\rB=2\rC=3\r", " 7 Program too long\r\n:"},
        {"the refused text", 0, 0, "XQ", "A=1\rMG \"XQ\"\rC=3\r", " 8 Invalid program line\r\n:"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.Name);
        controller.Transfers().SetProgram("OLD\r");
        // A fresh object for each row keeps the limits of the row before from causing the refusal.
        SimBehaviour limits;
        limits.ProgramLines = test.Lines;
        limits.ProgramColumns = test.Columns;
        limits.RefusedProgramText = test.Text;
        controller.SetBehaviour(limits);
        EXPECT_EQ(Send("DL\r"), "");
        EXPECT_EQ(Send(test.Program), "?") << "one '?', at once, for the first refused line";
        EXPECT_EQ(Send("\\\r\r"), "?::");
        EXPECT_EQ(controller.Transfers().Program(), "OLD\r");
        EXPECT_EQ(Send("TC1\r"), test.Why);
    }
    controller.SetBehaviour(SimBehaviour());
    EXPECT_EQ(Send("DL\r"), "");
    EXPECT_EQ(Send(std::string(9, 'A') + "\r\\"), ":");
}

TEST_F(TransferCommandsTest, TheLastDownloadTellsItsRefusedLineAndAStrayBackslashKeepsTheReason)
{
    EXPECT_EQ(Send("MG_ED\r"), "-1.0000\r\n:");
    SimBehaviour refusing;
    refusing.RefusedProgramText = "BAD";
    controller.SetBehaviour(refusing);
    Send("DL\r");
    EXPECT_EQ(Send("A=1\rB=2\rBAD\rC=3\r"), "?");
    EXPECT_EQ(Send("\\"), "?");
    // The client ends a refused download once more; the reason stays for "TC1".
    EXPECT_EQ(Send("\\\r\r"), "::");
    // Lines count from zero, so BAD, the third line, is reported as 2; -1 means that the last
    // download had no refused line.
    EXPECT_EQ(Send("MG_ED\r"), " 2.0000\r\n:");
    EXPECT_EQ(Send("TC1\r"), " 8 Invalid program line\r\n:");
    Send("DL\r");
    EXPECT_EQ(Send("A=1\r\\"), ":");
    EXPECT_EQ(Send("MG_ED\r"), "-1.0000\r\n:");
}

TEST_F(TransferCommandsTest, TheRecordingSwitchMakesTheControllerRecord)
{
    EXPECT_EQ(Send("MG_RC\r"), " 0.0000\r\n:");
    SimBehaviour recording;
    recording.Recording = true;
    controller.SetBehaviour(recording);
    EXPECT_EQ(Send("MG_RC\r"), " 1.0000\r\n:");
}

TEST_F(TransferCommandsTest, ArrayDownloadKeepsNumbersInFixedFormAndRefusesOthers)
{
    EXPECT_EQ(Send("DM A[4]\r"), ":");
    EXPECT_EQ(Send("QD A[]\r"), "");
    // A dollar sign introduces hexadecimal, so $1F is stored as 31, and .25 needs no leading zero.
    EXPECT_EQ(Send("1.5,-2,$1F,"), "");
    EXPECT_EQ(Send(".25\\"), ":");
    EXPECT_EQ(Send("QU A[],0,,1\r"), "1.5000, -2.0000, 31.0000, 0.2500\r\n:");
    EXPECT_EQ(Send("QD A[]\r"), "");
    EXPECT_EQ(Send("1,X2\\"), "?");
    EXPECT_EQ(Send("TC1\r"), " 2 Invalid argument\r\n:");
    // The refused transfer began with a valid 1, yet element 0 still holds 1.5, so values ahead of
    // a bad one are not stored either.
    EXPECT_EQ(Send("QU A[],0,0,1\r"), "1.5000\r\n:");
}

TEST_F(TransferCommandsTest, ValidImageIsAnsweredAfterTheFlashTimeAndRebootsIntoItsRevision)
{
    SimBehaviour reboot = controller.GetBehaviour();
    // With the ordinary reboot time at zero, the link seen down after RS can only come from the
    // firmware reboot, which lasts kFirmwareRebootMs.
    reboot.RebootMs = 0;
    controller.SetBehaviour(reboot);
    const std::uint8_t model = controller.GetIdentity().ModelId;
    const std::string image = OurImage(model, "9.8.7", 1000);
    EXPECT_EQ(Send("\x0F\x13\r"), ":");
    EXPECT_EQ(Send(FirmwareModeCommandSerial()), "");
    EXPECT_EQ(Send(image), "");
    Advance(kFirmwareFlashMs - 1);
    EXPECT_EQ(output.replies[a], "");
    Advance(1);
    EXPECT_EQ(output.replies[a], ":");
    EXPECT_EQ(Send("RS\r"), ":");
    Advance(1);
    EXPECT_FALSE(controller.LinkUp());
    Advance(kFirmwareRebootMs);
    EXPECT_TRUE(controller.LinkUp());
    EXPECT_EQ(controller.GetIdentity().Version, "9.8.7");
}

TEST_F(TransferCommandsTest, ImageForAnotherModelOrDamagedIsRefusedAndTheRevisionStays)
{
    const std::uint8_t model = controller.GetIdentity().ModelId;
    std::string damaged = OurImage(model, "9.8.7", 100);
    // Flipping a single bit leaves length and layout intact, so only a check of the contents can
    // reject this image.
    damaged[40] ^= 0x01;
    // The second image is undamaged but built for model + 1 and sent in hex form, so its refusal
    // rests on the model number.
    const std::string hex = tervo::FirmwareImageToHex([&] {
        const std::string other = OurImage(static_cast<std::uint8_t>(model + 1), "9.8.7", 100);
        return std::vector<std::uint8_t>(other.begin(), other.end());
    }());
    for (const std::string& image : {damaged, hex}) {
        EXPECT_EQ(Send(FirmwareModeCommandSerial()), "");
        EXPECT_EQ(Send(image), "");
        // A refusal also takes the flash time to arrive, and the later RS shows that neither image
        // replaced the running revision.
        Advance(kFirmwareFlashMs);
        EXPECT_EQ(output.replies[a], "?");
    }
    EXPECT_EQ(Send("RS\r"), ":");
    Advance(1);
    EXPECT_EQ(controller.GetIdentity().Version, kDefaultVersion);
}

}  // namespace
