// A 300 KB blog post (headings, tables, code, 40 image placeholders) rendered
// by the shared Markdown view and laid out at 1080 px, against setPlainText
// of the same bytes in a plain text view of the same width, alternately in
// one run. Prints figures; asserts nothing. No fetcher: the images stay
// placeholders, so only the text's own cost is measured.
#include "bench_timing.h"

#include "widgets/common/markdown_view.h"

#include <QApplication>
#include <QTextDocument>
#include <QTextEdit>

#include <cstdio>

using namespace zl;

namespace {

QString post()
{
    QString text;
    int section = 0;
    int images = 0;
    while (text.toUtf8().size() < 300 * 1024) {
        ++section;
        text += QStringLiteral("## 第 %1 节：漏洞复盘\n\n").arg(section);
        text += QStringLiteral("这一节记录 **利用过程** 与 `payload` 的构造，参见 [参考](https://example.invalid/%1)。"
                               "Some English words mixed in, as write-ups often are.\n\n")
                    .arg(section);
        text += QStringLiteral("| 步骤 | 命令 | 结果 |\n|---|---|---|\n");
        for (int r = 0; r < 6; ++r)
            text += QStringLiteral("| %1 | `nc 127.0.0.1 %2` | 成功 |\n").arg(r).arg(9000 + r);
        text += QStringLiteral("\n```python\nfrom pwn import *\nio = remote('127.0.0.1', 9999)\n"
                               "io.sendline(b'A' * 40 + p64(0x401136))\nio.interactive()\n```\n\n");
        if (images < 40 && section % 3 == 0)
            text += QStringLiteral("![图 %1](https://example.invalid/img/%1.png)\n\n").arg(++images);
        text += QStringLiteral("- 要点一：检查边界\n- 要点二：关闭回显\n\n> 注意：仅在授权环境中练习。\n\n");
    }
    return text;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QString markdown = post();
    std::printf("post: %lld bytes UTF-8, %lld characters\n", (long long)markdown.toUtf8().size(),
                (long long)markdown.size());

    MarkdownView view;
    view.setMaxContentHeight(0);
    view.setMaxRenderedLength(400000);
    view.setLineHeight(160);
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.resize(1080, 600);
    QTextEdit plain;
    plain.setReadOnly(true);
    plain.resize(1080, 600);

    int height = 0;
    int plainHeight = 0;
    bool flip = false;
    const auto rendered = [&] {
        // Alternates between two texts so that the view never skips an equal one.
        flip = !flip;
        view.setMarkdownText(flip ? markdown : markdown + QStringLiteral(" "));
        height = view.height();
    };
    const auto plainText = [&] {
        plain.setPlainText(markdown);
        plain.document()->setTextWidth(1080);
        plainHeight = int(plain.document()->size().height());
    };
    const bench::Pair p = bench::interleave(7, rendered, plainText);
    std::printf("Markdown view, rendered and laid out at 1080 px: %.1f ms (median), %d px tall, %lld images\n",
                bench::medianMs(p.a), height, (long long)view.imageAddresses().size());
    std::printf("setPlainText of the same bytes, laid out:        %.1f ms (median), %d px tall\n", bench::medianMs(p.b),
                plainHeight);
    std::printf("ratio Markdown / plain:                          %.2f (median)\n", bench::medianMs(p.ratio));
    return 0;
}
