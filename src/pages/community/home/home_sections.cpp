/*
 * Turns content values into finished widget trees. Text goes into labels, while callbacks and
 * projects are copied into the controls, so the trees don't depend on the passed structs staying
 * alive. New data does not reach a built section; it takes another call and a new tree.
 * projectSection stacks heading, pager, competition entry, project rows and placeholders, and gets
 * its tappable rows from projectRow. The returned roots have no parent, so the caller has to put
 * them in a layout or own them.
 */
#include "pages/community/home/home_sections.h"

#include "pages/community/competition/competition_special_entry_card.h"
#include "pages/community/home/home_views.h"
#include "services/community/home_rules.h"
#include "widgets/common/elided_label.h"
#include "widgets/common/flow_layout.h"
#include "widgets/common/pill_label.h"
#include "widgets/common/surface_frame.h"
#include "widgets/common/tap_frame.h"
#include "widgets/theme/style_helper.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace zl::homesections {

namespace {

// Lays out glyph, texts and status from left to right, with the tap handled by the whole card
// rather than by a button in it. onTap is moved into the card, so it must own whatever it needs
// later.
QWidget *projectRow(const ZeltoProjectUpdate &project, std::function<void()> onTap)
{
    auto *card = new TapFrame;
    card->onTap = std::move(onTap);
    card->setCursor(Qt::PointingHandCursor);
    card->setObjectName(QStringLiteral("projectRow"));
    card->setGround(14, StyleHelper::surface(), StyleHelper::border());
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(14);
    QLabel *glyph = StyleHelper::plainLabel(homeviews::kGraphIcon);
    row->addWidget(glyph);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto *title = new ElidedLabel(project.title, 1);
    title->setObjectName(QStringLiteral("projectTitle"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    auto *summary = new ElidedLabel(project.summary, 2);
    summary->setObjectName(QStringLiteral("projectSummary"));
    StyleHelper::setMuted(summary);
    texts->addWidget(title);
    texts->addWidget(summary);
    // The texts take the stretch, so they absorb all width that the glyph and the status leave and
    // elide when that runs short.
    row->addLayout(texts, 1);
    auto *status = new ElidedLabel(project.status, 1);
    status->setObjectName(QStringLiteral("projectStatus"));
    status->setAlignment(Qt::AlignRight);
    // A fixed width keeps the status column lined up from row to row, however long the status text
    // is.
    status->setFixedWidth(72);
    row->addWidget(status);
    return card;
}

} // namespace

QWidget *aboutSection(const ZeltoAbout &about)
{
    auto *card = new SurfaceFrame(18);
    card->setObjectName(QStringLiteral("aboutCard"));
    const ColorScheme &s = StyleHelper::scheme();
    card->setColors(s.surfaceContainerHigh, s.outlineVariant);
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(0);
    layout->addWidget(homeviews::sectionHeader(QStringLiteral("关于 ZeltoLab"), QString(), true));
    QLabel *mission = StyleHelper::wrappedLabel(about.mission);
    mission->setObjectName(QStringLiteral("aboutMission"));
    mission->setAlignment(Qt::AlignRight);
    layout->addWidget(mission);
    layout->addSpacing(12);
    QLabel *vision = StyleHelper::wrappedLabel(about.vision);
    vision->setObjectName(QStringLiteral("aboutVision"));
    vision->setAlignment(Qt::AlignRight);
    StyleHelper::setMuted(vision);
    layout->addWidget(vision);
    layout->addSpacing(16);
    auto *values = new QWidget;
    auto *flow = new FlowLayout(values, 10, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    // Pills start from the right edge like the mission and vision labels above, including on a
    // wrapped line that is not full.
    flow->setLineAlignment(Qt::AlignRight | Qt::AlignTop);
    for (const QString &value : about.values) {
        auto *pill = new PillLabel(value, {s.surfaceContainerHighest, s.onSurface, s.outlineVariant});
        pill->setObjectName(QStringLiteral("aboutValue"));
        flow->addWidget(pill);
    }
    layout->addWidget(values);
    return card;
}

QWidget *projectSection(const ProjectSectionValues &values)
{
    auto *section = new QWidget;
    section->setObjectName(QStringLiteral("projectSection"));
    auto *layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(homeviews::sectionHeader(QStringLiteral("项目动态"), QStringLiteral("最新安全项目与演练进展")));
    // values is const, so the page callbacks are copied here. An empty one stays empty and
    // disables its button.
    layout->addWidget(homeviews::pagerRow(home::pagerText(values.meta), values.onPreviousPage, values.onNextPage));
    layout->addSpacing(8);
    layout->addWidget(new CompetitionSpecialEntryCard(values.demoMode, values.onOpenCompetitionSpecial));
    auto *rows = new QVBoxLayout;
    rows->setSpacing(12);
    for (const ZeltoProjectUpdate &project : values.projects) {
        // The row outlives this call, so it keeps its own copy of the callback and of the project.
        // Capturing values or the loop reference would leave the tap with dangling data.
        const auto open = values.onOpenProject;
        rows->addWidget(projectRow(project, [open, project] {
            if (open)
                open(project);
        }));
    }
    // Placeholders come after the real rows, and their number depends only on how many projects
    // were given.
    for (int i = 0; i < home::placeholderCount(values.projects.size()); ++i)
        rows->addWidget(homeviews::placeholderCard(homeviews::kGraphIcon));
    // The row cards have no parent widget until this point; adding their layout makes section
    // their parent and so their owner.
    layout->addLayout(rows);
    return section;
}

} // namespace zl::homesections
