#pragma once

#include "api/pub/content/zelto_about.h"
#include "api/pub/content/zelto_project_update.h"
#include "api/pub/zelto_pub_meta.h"

#include <QList>

#include <functional>

class QWidget;

// The about card and the project updates of the home tab; the page builds
// them from the base load and hands in what their controls do.
namespace zl::homesections {

QWidget *aboutSection(const ZeltoAbout &about);

struct ProjectSectionValues {
    QList<ZeltoProjectUpdate> projects;
    ZeltoPubMeta meta;
    bool demoMode = false;
    // A tap on the competition special's card.
    std::function<void()> onOpenCompetitionSpecial;
    std::function<void(const ZeltoProjectUpdate &)> onOpenProject;
    std::function<void()> onPreviousPage;   // absent: disabled
    std::function<void()> onNextPage;       // absent: disabled
};

QWidget *projectSection(const ProjectSectionValues &values);

} // namespace zl::homesections
