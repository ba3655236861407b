// The guide as one HTML file (scripts/make-guide-html.sh): nothing in it
// refers outside the file, every picture the guide shows is in it byte for
// byte, two runs give the same bytes, and a run that fails leaves what was
// there before.

#include "GuideLinks.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace Vantrim::test;

namespace {

struct Run {
    int exitCode = -1;
    QByteArray errors;
};

Run makeGuide(const QString& guide, const QString& output)
{
    QProcess process;
    process.start(QStringLiteral("bash"),
                  {QStringLiteral(VANTRIM_SOURCE_DIR "/scripts/make-guide-html.sh"), guide, output});
    if (!process.waitForFinished(120'000) || process.exitStatus() != QProcess::NormalExit)
        return {-1, "the script did not finish"};
    return {process.exitCode(), process.readAllStandardError()};
}

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestGuideHtml : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(scratch.isValid());
        // A missing pandoc fails here, with the script's message naming the
        // package to install.
        const Run run = makeGuide(guidePath(), scratch.filePath(QStringLiteral("Guide.html")));
        QVERIFY2(run.exitCode == 0, run.errors.constData());
        html = QString::fromUtf8(contentOf(scratch.filePath(QStringLiteral("Guide.html"))));
        QVERIFY(html.contains(QStringLiteral("<h1")));
    }

    // Every address the page would load or lead to is inside the file. (The
    // xmlns attribute names a namespace; nothing is fetched from it.)
    void noReferenceOutsideTheFile()
    {
        static const QRegularExpression attribute(
            QStringLiteral("\\b(src|href|srcset|poster|action|formaction)\\s*=\\s*([\"']?)([^\"'\\s>]*)"),
            QRegularExpression::CaseInsensitiveOption);
        int attributes = 0;
        for (const QRegularExpressionMatch& match : attribute.globalMatch(html)) {
            ++attributes;
            const QString target = match.captured(3);
            QVERIFY2(target.startsWith(QStringLiteral("data:")) || target.startsWith(QLatin1Char('#')),
                     qPrintable(match.captured(1) + QStringLiteral(" leads outside the file: ") + target.left(80)));
        }
        QVERIFY(attributes > 0);

        static const QRegularExpression styleUrl(QStringLiteral("url\\(\\s*([\"']?)([^\"')\\s]*)"),
                                                 QRegularExpression::CaseInsensitiveOption);
        for (const QRegularExpressionMatch& match : styleUrl.globalMatch(html))
            QVERIFY2(match.captured(2).startsWith(QStringLiteral("data:")), qPrintable(match.captured(2).left(80)));
        QVERIFY(!html.contains(QStringLiteral("@import"), Qt::CaseInsensitive));
        QVERIFY(!html.contains(QStringLiteral("<link"), Qt::CaseInsensitive));
    }

    void embedsEveryPicture()
    {
        const QStringList pictures = guidePictures();
        QVERIFY(!pictures.isEmpty());
        for (const QString& picture : pictures) {
            const QByteArray bytes = contentOf(QStringLiteral(VANTRIM_SOURCE_DIR "/docs/") + picture);
            QVERIFY2(!bytes.isEmpty(), qPrintable(picture + QStringLiteral(" cannot be read")));
            QVERIFY2(html.contains(QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64())),
                     qPrintable(picture + QStringLiteral(" is not embedded whole")));
        }
        QCOMPARE(html.count(QStringLiteral("<img ")), pictures.size());
    }

    void sameBytesFromEachRun()
    {
        const QString again = scratch.filePath(QStringLiteral("again.html"));
        const Run run = makeGuide(guidePath(), again);
        QVERIFY2(run.exitCode == 0, run.errors.constData());
        QVERIFY(contentOf(again) == html.toUtf8());
    }

    // A guide whose picture is missing: the run fails, and the file it would
    // have replaced is left whole, with no temporary file beside it.
    void failureLeavesTheOldFile()
    {
        QTemporaryDir broken;
        QVERIFY(broken.isValid());
        const QString guide = broken.filePath(QStringLiteral("guide.md"));
        {
            QFile file(guide);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("# A guide\n\n![A picture that is not there](images/missing.png)\n");
        }
        QVERIFY(QDir(broken.path()).mkdir(QStringLiteral("out")));
        const QString output = broken.filePath(QStringLiteral("out/Guide.html"));
        {
            QFile file(output);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("the guide made before");
        }

        const Run run = makeGuide(guide, output);
        QVERIFY2(run.exitCode != 0, "a guide with a missing picture was made");
        QCOMPARE(contentOf(output), QByteArray("the guide made before"));
        QCOMPARE(QDir(broken.filePath(QStringLiteral("out"))).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("Guide.html")});
    }

private:
    QTemporaryDir scratch;
    QString html;
};

QTEST_MAIN(TestGuideHtml)
#include "tst_guidehtml.moc"
