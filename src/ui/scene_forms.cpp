/*
 * Gives several core dialog models a Qt face by installing an onShowModal hook on each. Every hook
 * builds a QDialog on the stack, fills its widgets from the model and runs it with exec. The OK
 * handler copies widget values back into the model. Where the model validates, a failure keeps the
 * dialog open and shows the reason in an error label. The hook returns whether the dialog was
 * accepted. The dialogs differ in what they write back when cancelled: some keep typed text, while
 * the timer dialog writes nothing.
 */
#include "ui/scene_forms.hpp"
#include "ui/form_util.hpp"

#include "editors/address_dialog.hpp"
#include "editors/option_form.hpp"
#include "editors/scene_dialogs.hpp"
#include "editors/timer_dialogs.hpp"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace vesk::ui {

namespace {} // namespace

void BindAddressForm(QWidget* owner, TfmAddressID& m) {
    // The hook captures the model by reference, so the model must outlive every call of
    // onShowModal.
    m.onShowModal = [owner, &m] {
        QDialog d(owner);
        d.setObjectName("TfmAddressID");
        d.setWindowTitle(Q(TfmAddressID::kCaption));
        auto* form = new QFormLayout(&d);
        // Whole-number fields with up and down buttons, each within its range.
        auto number = [&d](const char* name, int lo, int hi, int value) {
            auto* e = new QSpinBox(&d);
            e->setObjectName(name);
            e->setRange(lo, hi);
            // QSpinBox clamps to the range set just above, so a model value below lo is shown as
            // lo.
            e->setValue(value);
            return e;
        };
        auto* e1 = number("FlatInteger1", TfmAddressID::kMin1, TfmAddressID::kMax1, m.Value1());
        auto* e2 = number("FlatInteger2", TfmAddressID::kMin2, TfmAddressID::kMax2, m.Value2());
        form->addRow(Q(m.Label1()), e1);
        auto* l2 = new QLabel(Q(TfmAddressID::Label2()), &d);
        form->addRow(l2, e2);
        // The second label and field stay in the layout but are hidden when the model says the
        // port does not apply.
        l2->setVisible(m.PortVisible());
        e2->setVisible(m.PortVisible());
        auto* box = OkCancel(&d, QStringLiteral("确认"), QStringLiteral("返回"));
        QObject::connect(box, &QDialogButtonBox::accepted, &d, [&] {
            // Typed text as the fields read it, also when the spin box still holds an
            // unfinished value (empty, below the range).
            m.SetText1(S(e1->cleanText()));
            m.SetText2(S(e2->cleanText()));
            d.accept();
        });
        form->addRow(box);
        return d.exec() == QDialog::Accepted;
    };
}

void BindOptionForm(QWidget* owner, TOptionForm& m) {
    m.onShowModal = [owner, &m] {
        QDialog d(owner);
        d.setObjectName("TOptionForm");
        d.setWindowTitle(Q(TOptionForm::kCaption));
        auto* v = new QVBoxLayout(&d);
        auto* header = new QLabel(Q(m.Label5()), &d);
        header->setObjectName("Label5");
        QFont f = header->font();
        f.setBold(true);
        header->setFont(f);
        header->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // In live mode the header's value is the port's present value: say so beside it.
        auto* headerRow = new QHBoxLayout();
        auto* valueCaption = new QLabel(QStringLiteral("当前值："), &d);
        valueCaption->setObjectName("Label5Caption");
        // Shown only in live mode; the header itself always shows Label5.
        valueCaption->setVisible(m.LiveMode());
        headerRow->addWidget(valueCaption);
        headerRow->addStretch(1);
        headerRow->addWidget(header);
        v->addLayout(headerRow);
        auto* form = new QFormLayout();
        auto* ops = new QComboBox(&d);
        ops->setObjectName("ComboBox1");
        form->addRow(QStringLiteral("操作  "), ops);
        QLabel* labels[4];
        QComboBox* boxes[4];
        for (int k = 0; k < 4; ++k) {
            labels[k] = new QLabel(&d);
            boxes[k] = new QComboBox(&d);
            // The four value boxes are named ComboBox2 to ComboBox5 for k from 0 to 3.
            boxes[k]->setObjectName(QString("ComboBox%1").arg(k + 2));
            boxes[k]->setEditable(true);
            form->addRow(labels[k], boxes[k]);
        }
        v->addLayout(form);
        // Rereads every label and box from the model. Signals are blocked while a box is cleared
        // and refilled, so the repopulation does not act like user input.
        auto refresh = [&] {
            header->setText(Q(m.Label5()));
            for (int k = 0; k < 4; ++k) {
                const auto& b = m.Box(k);
                labels[k]->setText(Q(m.Label(k)));
                QSignalBlocker block(boxes[k]);
                boxes[k]->clear();
                for (const auto& item : b.items)
                    boxes[k]->addItem(Q(item));
                boxes[k]->setEditText(Q(b.text));
                boxes[k]->setEnabled(b.enabled);
            }
        };
        {
            QSignalBlocker block(ops);
            for (const auto& op : m.Operations())
                ops->addItem(Q(op));
            // Filled under a signal blocker, and only activated (a user choice) is connected, so
            // setting the initial selection does not call SelectOperation.
            ops->setCurrentIndex(m.SelectedOperation());
        }
        QObject::connect(ops, &QComboBox::activated, &d, [&](int index) {
            m.SelectOperation(index);
            refresh();
        });
        refresh();
        auto* error = ErrorLabel(&d);
        v->addWidget(error);
        auto* box = OkCancel(&d, QStringLiteral("确定"), QStringLiteral("返回"));
        for (auto* b : box->buttons())
            if (b->objectName() == "Button1") b->setEnabled(m.Button1Enabled());
        QObject::connect(box, &QDialogButtonBox::accepted, &d, [&] {
            // All four box texts reach the model before the checks, including boxes the model has
            // disabled.
            for (int k = 0; k < 4; ++k)
                m.SetBoxText(k, S(boxes[k]->currentText()));
            if (!CheckShowing(error, [&] { return m.ValuesAccepted(); })) return;
            // When OkClick declines, the dialog stays open and refresh shows the state the model
            // now holds.
            if (m.OkClick())
                d.accept();
            else
                refresh();
        });
        v->addWidget(box);
        // The width is fixed at 360 pixels, while the height follows the layout's size hint.
        d.resize(360, d.sizeHint().height());
        return d.exec() == QDialog::Accepted;
    };
}

void BindNumberItemForm(QWidget* owner, TNumberItemDialog& m, const char* objectName) {
    m.onShowModal = [owner, &m, objectName] {
        QDialog d(owner);
        d.setObjectName(objectName);
        d.setWindowTitle(QString::fromUtf8(m.Texts().caption));
        auto* form = new QFormLayout(&d);
        auto* ip = new QLineEdit(Q(m.etIP), &d);
        ip->setObjectName("etIP");
        // The address is shown but cannot be edited, and take never reads it back.
        ip->setEnabled(false);
        form->addRow(Q(TNumberItemDialog::IpLabel()), ip);
        auto* number = new QLineEdit(Q(m.etScene), &d);
        number->setObjectName("etScene");
        form->addRow(QString::fromUtf8(m.Texts().numberLabel), number);
        QLineEdit* names[4];
        for (int k = 0; k < 4; ++k) {
            names[k] = new QLineEdit(Q(m.etName[static_cast<size_t>(k)]), &d);
            names[k]->setObjectName(QString("etName%1").arg(k + 1));
            form->addRow(Q(TNumberItemDialog::NameLabel(k)), names[k]);
        }
        auto take = [&] {
            m.etScene = S(number->text());
            for (int k = 0; k < 4; ++k)
                m.etName[static_cast<size_t>(k)] = S(names[k]->text());
        };
        auto* error = ErrorLabel(&d);
        form->addRow(error);
        auto* box = OkCancel(&d, QStringLiteral("确认"), QStringLiteral("返回"));
        QObject::connect(box, &QDialogButtonBox::accepted, &d, [&] {
            take();
            if (CheckShowing(error, [&] { return m.Validate(); }))
                d.accept();
            else
                number->setFocus();
        });
        form->addRow(box);
        d.resize(360, d.sizeHint().height());
        bool ok = d.exec() == QDialog::Accepted;
        // A cancelled or closed dialog still copies the typed texts into the model; an accepted
        // one already did so in the OK handler.
        if (!ok) take();
        return ok;
    };
}

void BindHostAddressForm(QWidget* owner, THostAddressDialog& m, const char* objectName,
                         const char* caption) {
    m.onShowModal = [owner, &m, objectName, caption] {
        QDialog d(owner);
        d.setObjectName(objectName);
        d.setWindowTitle(QString::fromUtf8(caption));
        auto* form = new QFormLayout(&d);
        auto* ip = new QLineEdit(Q(m.FlatEdit1), &d);
        ip->setObjectName("FlatEdit1");
        form->addRow(Q(THostAddressDialog::AddressLabel()), ip);
        auto* model = new QComboBox(&d);
        model->setObjectName("etDispSerial");
        for (const auto& item : m.models)
            model->addItem(Q(item));
        model->setCurrentText(Q(m.model));
        model->setEnabled(false);
        form->addRow(Q(THostAddressDialog::ModelLabel()), model);
        auto* error = ErrorLabel(&d);
        form->addRow(error);
        auto* box = OkCancel(&d, QStringLiteral("确认"), QStringLiteral("返回"));
        QObject::connect(box, &QDialogButtonBox::accepted, &d, [&] {
            m.FlatEdit1 = S(ip->text());
            if (CheckShowing(error, [&] { return m.Validate(); })) {
                d.accept();
            } else {
                // The field is rewritten from FlatEdit1 after Validate, so once validation fails
                // it shows whatever value the model then holds.
                ip->setText(Q(m.FlatEdit1));
                ip->setFocus();
            }
        });
        form->addRow(box);
        bool ok = d.exec() == QDialog::Accepted;
        // As in the number dialog, a cancelled dialog keeps the typed address in the model.
        if (!ok) m.FlatEdit1 = S(ip->text());
        return ok;
    };
}

void BindTimeForm(QWidget* owner, TTimeDialog& m) {
    m.onShowModal = [owner, &m] {
        QDialog d(owner);
        d.setObjectName("TfmNewTimerText");
        d.setWindowTitle(Q(TTimeDialog::kCaption));
        auto* form = new QFormLayout(&d);
        static const char* names[] = {"cbYear", "cbMon", "cbDate", "cbWeek", "cbHour", "cbMin"};
        QComboBox* lists[TTimeDialog::kLists];
        for (int k = 0; k < TTimeDialog::kLists; ++k) {
            lists[k] = new QComboBox(&d);
            lists[k]->setObjectName(names[k]);
            for (const auto& item : m.Items(k))
                lists[k]->addItem(Q(item));
            lists[k]->setCurrentIndex(m.Index(k));
            lists[k]->setEnabled(m.Enabled(k));
            form->addRow(Q(TTimeDialog::Label(k)), lists[k]);
        }
        auto* box = OkCancel(&d, QStringLiteral("确认"), QStringLiteral("返回"));
        // There is no validation here: OK accepts directly.
        QObject::connect(box, &QDialogButtonBox::accepted, &d, &QDialog::accept);
        form->addRow(box);
        bool ok = d.exec() == QDialog::Accepted;
        // Indices reach the model only on OK; a cancelled dialog leaves every SetIndex uncalled.
        if (ok)
            for (int k = 0; k < TTimeDialog::kLists; ++k)
                m.SetIndex(k, lists[k]->currentIndex());
        return ok;
    };
}

} // namespace vesk::ui
