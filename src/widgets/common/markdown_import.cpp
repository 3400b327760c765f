#include "widgets/common/markdown_import.h"

#include "platform/markdown_source.h"

#include <QHash>
#include <QStringList>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextList>

#include <algorithm>
#include <climits>

namespace zl::markdownimport {

int features()
{
    return int(QTextDocument::MarkdownDialectGitHub | QTextDocument::MarkdownNoHTML);
}

void importPiece(QTextDocument *part, const QString &piece)
{
    part->setMarkdown(piece, QTextDocument::MarkdownFeatures(features()));
}

Part takePart(const QTextDocument &part)
{
    // A fragment's first block takes the format of the block it lands in.
    // That format must not name an object (a list) of the other document.
    const QTextBlock head = part.begin();
    Part out{QTextDocumentFragment(&part), head.blockFormat(), head.charFormat()};
    out.headFormat.clearProperty(QTextFormat::ObjectIndex);
    return out;
}

int appendPart(QTextCursor &cursor, const Part &part)
{
    cursor.insertBlock(part.headFormat, part.headCharFormat);
    const int start = cursor.position();
    cursor.insertFragment(part.fragment);
    return start;
}

int layoutWeight(const QString &source)
{
    return int(std::min<qint64>(INT_MAX, source.size() + qint64(kBlockWeight) * source.count(u'\n')));
}

int layoutWeight(const QTextDocument &document)
{
    return int(std::min<qint64>(INT_MAX, document.characterCount() + qint64(kBlockWeight) * document.blockCount()));
}

std::vector<std::unique_ptr<QTextDocument>>
cutDocument(QTextDocument *document, int weight, const std::function<std::unique_ptr<QTextDocument>()> &make)
{
    std::vector<std::unique_ptr<QTextDocument>> rest;
    if (layoutWeight(*document) < 2 * weight)
        return rest;
    const QTextFrame *root = document->rootFrame();
    QTextCursor probe(document);
    const auto plain = [&](const QTextBlock &block) {
        if (block.textList())
            return false;
        probe.setPosition(block.position());
        return probe.currentFrame() == root;
    };
    // A list goes on past blocks of its own (code in an item): never cut
    // between its first block and its last.
    QHash<const QTextList *, int> lastOfList;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        if (const QTextList *list = block.textList())
            lastOfList[list] = block.blockNumber();
    }
    int listsUntil = -1;
    // Where each part after the first starts.
    QList<QTextBlock> starts;
    qint64 taken = 0;
    const qint64 whole = layoutWeight(*document);
    qint64 before = 0;
    bool previousPlain = plain(document->begin());
    for (QTextBlock block = document->begin(); block.isValid();) {
        const qint64 cost = block.length() + kBlockWeight;
        taken += cost;
        before += cost;
        if (const QTextList *list = block.textList())
            listsUntil = std::max(listsUntil, lastOfList.value(list));
        const QTextBlock next = block.next();
        if (!next.isValid())
            break;
        const bool nextPlain = plain(next);
        // Not just before the end: a last part too small to be worth its own turn.
        if (taken >= weight && whole - before >= weight && previousPlain && nextPlain
            && next.blockNumber() > listsUntil) {
            starts << next;
            taken = 0;
        }
        previousPlain = nextPlain;
        block = next;
    }
    if (starts.isEmpty())
        return rest;
    for (qsizetype i = 0; i < starts.size(); ++i) {
        const QTextBlock first = starts.at(i);
        const QTextBlock last = i + 1 < starts.size() ? starts.at(i + 1).previous() : document->lastBlock();
        QTextCursor range(document);
        range.setPosition(first.position());
        range.setPosition(last.position() + last.length() - 1, QTextCursor::KeepAnchor);
        std::unique_ptr<QTextDocument> part = make();
        QTextCursor into(part.get());
        into.insertFragment(QTextDocumentFragment(range));
        // A fragment does not bring its first block's formats; the block
        // is in no list (see above).
        into.setPosition(0);
        into.setBlockFormat(first.blockFormat());
        into.setBlockCharFormat(first.charFormat());
        rest.push_back(std::move(part));
    }
    // The first part is the document itself, up to the first cut.
    QTextCursor tail(document);
    tail.setPosition(starts.constFirst().position() - 1);
    tail.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    tail.removeSelectedText();
    return rest;
}

void importInPieces(QTextDocument *document, const QString &source, int pieceLength)
{
    const QStringList pieces = markdownsource::importPieces(source, pieceLength);
    importPiece(document, pieces.constFirst());
    if (pieces.size() == 1)
        return;
    QTextCursor cursor(document);
    cursor.movePosition(QTextCursor::End);
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        // Never laid out or drawn, so it loads no resource.
        QTextDocument part;
        part.setUndoRedoEnabled(false);
        part.setDefaultFont(document->defaultFont());
        importPiece(&part, pieces.at(i));
        appendPart(cursor, takePart(part));
    }
}

} // namespace zl::markdownimport
