#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace kordavel {

class ImagePicker;
class ProductProvider;

// Where the options of the catalogue under edit and their values are defined: the add-option
// row (or, once variants exist, a hint in its place) and one card per option. A value or option
// that a variant uses is not removed.
class ProductOptionsPanel : public QWidget {
    Q_OBJECT
  public:
    ProductOptionsPanel(ProductProvider& provider, ImagePicker& images, QWidget* parent = nullptr);

    QCoro::Task<void> pickImageOption(int optionIndex);
    // The colour dialog of an option; closes on the first colour tapped.
    void pickColor(int optionIndex);

  private:
    void render();
    void renderCards();
    void removeValue(int optionIndex, int valueIndex);
    void removeOption(int optionIndex);
    QString cardsKey() const;

    ProductProvider& _provider;
    ImagePicker& _images;
    QWidget* _addRow = nullptr;
    QLabel* _variantsHint = nullptr;
    QLineEdit* _optionName = nullptr;
    QLabel* _optionNameLabel = nullptr;
    QLabel* _kindLabel = nullptr;
    QComboBox* _kind = nullptr;
    QPushButton* _addOption = nullptr;
    QVBoxLayout* _cards = nullptr;
    QWidget* _cardsBox = nullptr;
    QString _shownKey;
    // What was typed in each text option's value field, by option name.
    QHash<QString, QString> _typed;
};

}  // namespace kordavel
