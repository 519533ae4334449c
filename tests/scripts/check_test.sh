#!/usr/bin/env bash
# scripts/check finds what it is there to find: in a copy of the sources, a coroutine task
# started and dropped, an include of a higher layer, a source that compiles only beside the
# others of its batch, a screen's label without a text format, a form row labelled by a name and a
# screen that bakes a theme colour into a widget's sheet are planted; the check, run on the copy against this build, must fail
# naming each of them, and pass on the same files left as they are.
# Usage: check_test.sh SOURCE_DIR BUILD_DIR
set -uo pipefail
source_dir="$1"
build_dir="$2"
copy="$(mktemp -d)"
trap 'rm -rf "$copy"' EXIT

cp -r "$source_dir/scripts" "$source_dir/app" "$source_dir/tests" "$source_dir/.clang-format" "$copy/"
rm -rf "$copy/tests/peers"

dropper="app/core/services/notification/notification_service_impl.cpp"
upward="app/core/models/pagination.h"
alone="app/core/helpers/clock/clock.cpp"
# Read by the source rules over the whole tree, not compiled: it need not be in the list.
labelled="app/apps/core/home/home_page.cpp"
# Read as text only (the rules read the whole tree), so not compiled again.
baker="app/apps/core/partners/list/partner_list_page.cpp"
files="$dropper $upward $alone"

run_check() {
  (cd "$copy" && KORDAVEL_BUILD_DIR="$build_dir" KORDAVEL_CHECK_FILES="$files" \
    KORDAVEL_BUILD_JOBS=2 scripts/check 2>&1)
}

fail() {
  echo "FAILED: $1"
  printf '%s\n' "$2"
  exit 1
}

# As they are, the files pass: a fault found below is the planted one.
output="$(run_check)" || fail "the check refuses the files as they are" "$output"

# A task started in a statement of its own and never awaited.
printf '\nnamespace kordavel {\nvoid plantedDrop(NotificationServiceImpl& service) {\n    service.onSignedIn();\n}\n}  // namespace kordavel\n' \
  >>"$copy/$dropper"
# The model reaching up into the database layer.
sed -i '0,/^#include/s||#include "core/services/database/database.h"\n#include|' "$copy/$upward"
# A source that relies on its batch for the declarations of its own header.
sed -i '\|#include "core/helpers/clock/clock.h"|d' "$copy/$alone"
# A label of a screen that renders what it is given as markup.
printf '\nnamespace kordavel {\nQWidget* plantedLabel(QWidget* parent) {\n    return new QLabel(parent);\n}\n}  // namespace kordavel\n' \
  >>"$copy/$labelled"
# A form row labelled by a name: the layout makes a QLabel of it that renders markup.
printf '\nnamespace kordavel {\nvoid plantedRow(const QString& partnerName, QWidget* field) {\n    auto* rows = new QFormLayout;\n    rows->addRow(partnerName, field);\n}\n}  // namespace kordavel\n' \
  >>"$copy/$labelled"
# A colour of the light theme written into a label's own sheet, over two lines.
printf '\nnamespace kordavel {\nvoid plantedColour(QLabel* label) {\n    label->setStyleSheet(\n        QStringLiteral("color: %%1;").arg(AppColors::danger().name()));\n}\n}  // namespace kordavel\n' \
  >>"$copy/$baker"

output="$(run_check)" && fail "the check passes the planted faults" "$output"
expect() {
  printf '%s\n' "$output" | grep -qF -- "$1" || fail "the check does not report: $1" "$output"
}
expect "$dropper:$(grep -n 'service.onSignedIn();' "$copy/$dropper" | cut -d: -f1): a task started and dropped"
expect "$upward:$(grep -n 'database/database.h' "$copy/$upward" | cut -d: -f1): core/services/database/database.h (models include nothing of database)"
expect "$alone: does not compile on its own"
expect "$labelled:$(grep -n 'return new QLabel(parent);' "$copy/$labelled" | cut -d: -f1): a QLabel without a text format (a PlainLabel)"
expect "$labelled:$(grep -n 'rows->addRow(partnerName, field);' "$copy/$labelled" | cut -d: -f1): a form row labelled by a text"
expect "$baker:$(grep -n 'label->setStyleSheet(' "$copy/$baker" | cut -d: -f1): a theme colour baked into a widget's own style sheet"
echo "scripts/check reports each planted fault"
