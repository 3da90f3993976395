#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

// One working line of the compressor: where it came from in the program as given (counted
// from 0; -1 once lines have been packed together) and its text.
struct ProgramLine {
    int lineNo = 0;
    QString text;
};

// Fits a controller program into the model's limits before it is downloaded.
//
// A program that already fits comes back line for line (REM lines dropped, trailing blanks
// removed, empty lines turned into "'"); only when it does not fit are comments and blanks
// stripped and statements packed, split over '`' continuation lines where the controller
// takes them. Problems, and the fact that the program was changed, are reported through
// FireErroMessage in the caller's thread; `failed` tells the caller whether to stop.
class CVxrCompress : public QObject
{
    Q_OBJECT

public:
    CVxrCompress(int maxLines, int maxColumns, int option, QObject* parent = nullptr);
    // Copies the settings only: no parent, no line records, `failed` set.
    CVxrCompress(const CVxrCompress& other);
    CVxrCompress& operator=(const CVxrCompress&) = delete;

    // Copies the five settings; leaves `failed` and the line records alone.
    void CopySettings(const CVxrCompress& other);

    // The lines to send, each ending in "\r"; empty when `failed` is set afterwards.
    QStringList Compress(const QString& program);

    // Splits a text into lines and every line into its statements (each keeps its leading
    // white space and its closing ';').
    static QList<QStringList> Tokenize(const QString& text);

    int maxLines;                        // most lines the program may have
    int maxColumns;                      // a line must be shorter than this (CR not counted)
    int option;                          // carried with the settings; no step reads it
    bool disabledByPreferences = false;  // the program must fit without packing
    bool tickContinuation = false;       // the controller continues a statement after '`'
    bool failed = true;                  // true until a compression succeeds

signals:
    // `line` is the program line the message is about (0 for the whole program); `column` is 0.
    void FireErroMessage(int line, int column, QString text);

private:
    struct PassOneResult {
        QList<ProgramLine> lines;
        QList<int> longLines;
        int longestLength = 0;
        bool disabledByRem = false;
    };

    void SplitProgram(const QString& program);
    bool CheckAndClean(PassOneResult& result);
    bool Fits(const PassOneResult& result) const;
    void ReportDisabled(const PassOneResult& result);
    QList<ProgramLine> StripComments(const QList<ProgramLine>& input) const;
    QList<ProgramLine> Pack(const QList<ProgramLine>& input);
    bool PlaceWithContinuation(const QString& statement, QString& pending,
                               QList<ProgramLine>& output);
    void FinishPacking(QList<ProgramLine>& output);
    QStringList Output() const;
    void Report(int line, const QString& text);

    QList<ProgramLine> lines;  // the working lines; after a successful compression, the output
};
