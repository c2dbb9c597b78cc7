#pragma once
#include <QByteArray>
#include <QByteArrayList>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QLatin1String>

namespace rt::cli {

// A JSON value as text: strings quoted and escaped.
inline QByteArray JsonText(const QJsonValue& v)
{
    const QByteArray array = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

// An object with its keys in the order given, indented as the parameter file is.
class OrderedObject {
public:
    void add(const char* key, const QJsonValue& v) { add(key, JsonText(v)); }
    void add(const char* key, const QByteArray& raw) { items_ << "    " + JsonText(QLatin1String(key)) + ": " + raw; }
    QByteArray text() const { return "{\n" + items_.join(",\n") + "\n}\n"; }

private:
    QByteArrayList items_;
};

} // namespace rt::cli
