#include "pollsession.h"

#include "clock.h"
#include "meterqueries.h"
#include "pump.h"
#include "readingtime.h"
#include "textutil.h"

#include <QElapsedTimer>

namespace {
const QString kIdle = QStringLiteral("Бездействие");
const QString kNoLinks = QStringLiteral("Не определены параметры соединения, либо они ошибочны");

QString timeOfDay(const Clock& clock) {
    return clock.now().time().toString(QStringLiteral("HH:mm:ss"));
}
} // namespace

QString ElapsedText(qint64 milliseconds) {
    const qint64 secondsOfDay = (milliseconds / 1000) % 86400;
    const qint64 h = secondsOfDay / 3600, m = secondsOfDay / 60 % 60, s = secondsOfDay % 60;
    QString out;
    if (h) out += QString::number(h) + QStringLiteral("ч. ");
    if (m) out += QString::number(m) + QStringLiteral("мин. ");
    if (s) out += QString::number(s) + QStringLiteral("c. ");
    return out;
}

MeterSession::MeterSession(const Clock& clock, Pump& waitPump, Pump& fixedPointPump, QObject* parent)
    : QObject(parent), m_clock(clock), m_fixedPump(fixedPointPump), m_log(clock),
      m_link(m_log, waitPump, fixedPointPump) {
    connect(&m_timer, &QTimer::timeout, this, &MeterSession::TimerGetCurParamsTimer);
}

void MeterSession::ClearConnectionList() {
    m_connections = TPriborConnections();
}

bool MeterSession::ValidateConnection(const TPriborConnection& c) {
    if (c.IsSerial && c.IsTcp) return false; // a record must say which link it is
    if (c.IsSerial) return m_link.ProbePort(c.ComPort) && c.DeviceNumber <= 31;
    if (c.IsTcp) {
        QString digits = c.IpAddress;
        digits.remove(u'.');
        bool allZero = true, allDigits = !digits.isEmpty();
        for (QChar ch : digits) {
            if (ch < u'0' || ch > u'9') allDigits = false;
            if (ch != u'0') allZero = false;
        }
        return allDigits && !allZero && c.TcpPort >= 1 && c.TcpPort <= 65535;
    }
    return false;
}

bool MeterSession::BuildConnectionList(const ConnectionSource& source, bool onlyMarked,
                                       QString* conversionError) {
    ClearConnectionList();
    if (conversionError) conversionError->clear();
    auto add = [this](const TPriborConnection& c) {
        if (!ValidateConnection(c)) return;
        m_connections.Items.append(c);
        m_connections.Count = qint32(m_connections.Items.size());
    };
    switch (source.page) {
    case ConnectionSource::ComPortPage: {
        TPriborConnection c;
        c.IsSerial = true;
        c.ComPort = source.comPort;
        c.DeviceNumber = quint8(source.deviceNumber);
        c.ViaModem = source.viaModem;
        c.Phone = source.phone;
        c.Reverse = source.comReverse;
        add(c);
        break;
    }
    case ConnectionSource::TcpIpPage: {
        const auto port = connectionTextToInt(source.serverPort);
        if (!port) {
            if (conversionError) *conversionError = conversionErrorText(source.serverPort);
            return false;
        }
        TPriborConnection c;
        c.IsTcp = true;
        c.IpAddress = source.serverIp;
        c.TcpPort = *port;
        c.DeviceNumber = quint8(source.tcpDeviceNumber);
        c.Reverse = source.tcpReverse;
        add(c);
        break;
    }
    case ConnectionSource::ListPage: {
        if (!source.list) break;
        const TextTable& g = *source.list;
        for (int r = 1; r < g.rows(); ++r) {
            if (onlyMarked && g.cell(0, r) != QStringLiteral("->")) continue;
            QString text = g.cell(2, r);
            if (!text.contains(u';')) text += u';';
            text += u';' + g.cell(3, r) + u';' + g.cell(4, r);
            QString error;
            const auto c = ParseConnection(text, &error);
            if (!c) {
                ClearConnectionList();
                if (conversionError) *conversionError = error;
                return false;
            }
            add(*c);
        }
        break;
    }
    case ConnectionSource::SettingsPage:
        break;
    }
    return m_connections.Count > 0;
}

void MeterSession::PollCurrentValues(const TPriborConnection& c) {
    if (AskParamsFirst) {
        AddProtocolLine(QStringLiteral("Запрос параметров прибора №") + QString::number(c.DeviceNumber));
        DeviceInfo info;
        if (!QueryDeviceInfo(m_link, c, info)) {
            AddProtocolLine(QStringLiteral("Параметры не получены"));
            return;
        }
        AddProtocolLine(QStringLiteral("Параметры получены (N=") + info.factoryNumber +
                        QStringLiteral(";d=") + info.diameter + QStringLiteral(";A=") + info.address + u')');
        m_tables.device.setCell(1, 1, info.factoryNumber);
        m_tables.device.setCell(1, 2, info.diameter);
        m_tables.device.setCell(1, 3, info.address);
        m_tables.device.setCell(1, 4, timeOfDay(m_clock));
    }
    AddProtocolLine(QStringLiteral("Запрос текущих показаний"));
    m_fixedPump.pump();
    CurrentValues v;
    if (QueryCurrentValues(m_link, c, c.Reverse, v)) {
        AddProtocolLine(QStringLiteral("Показания получены (V=") + v.V + QStringLiteral(";Vрев=") + v.Vrev +
                        QStringLiteral(";T=") + v.operatingTime + QStringLiteral(";Q=") + v.Q + u')');
        m_tables.current.setCell(1, 1, v.Q);
        m_tables.current.setCell(1, 2, v.V);
        m_tables.current.setCell(1, 3, v.Vrev);
        m_tables.current.setCell(1, 4, v.operatingTime);
        m_tables.current.setCell(1, 5, timeOfDay(m_clock));
    } else {
        AddProtocolLine(QStringLiteral("Показания не получены"));
    }
    m_fixedPump.pump();
}

bool MeterSession::StartGetCurParams(const ConnectionSource& source, bool repeating, int intervalSeconds,
                                     QString* conversionError) {
    if (clearProtocolFirst) m_log.clear();
    if (!BuildConnectionList(source, true, conversionError)) {
        if (conversionError && !conversionError->isEmpty()) return false;
        AddProtocolLine(kNoLinks);
        AddProtocolLine(kIdle);
        return false;
    }
    const TPriborConnection c = m_connections.Items.at(m_connections.Cursor);
    if (!m_link.Connect(c)) return false;
    Q_EMIT runStarted();
    AskParamsFirst = true;
    if (repeating) {
        StopRequested = false;
        m_repeating = true;
        m_timer.start(qBound(10, intervalSeconds, 500) * 1000);
        return true;
    }
    PollCurrentValues(c);
    m_link.Disconnect(c);
    AddProtocolLine(kIdle);
    ClearConnectionList();
    Q_EMIT runFinished();
    return true;
}

void MeterSession::TimerGetCurParamsTimer() {
    if (m_connections.Items.isEmpty()) {
        m_timer.stop();
        return;
    }
    const TPriborConnection c = m_connections.Items.first();
    if (StopRequested) {
        m_timer.stop();
        m_repeating = false;
        if (m_link.serialOpen() || m_link.tcpConnected()) m_link.Disconnect(c);
        ClearConnectionList();
        AddProtocolLine(kIdle);
        Q_EMIT runFinished();
        return;
    }
    PollCurrentValues(c);
    AskParamsFirst = false;
}

void MeterSession::StopGetCurParams() {
    StopRequested = true;
    if (m_repeating) return; // the next tick ends the run
    ClearConnectionList();
    AddProtocolLine(kIdle);
}

void MeterSession::AskPriborParams(const ConnectionSource& source, int selectedRow,
                                   QString* conversionError) {
    TextTable& clients = m_tables.clients;
    if (clients.rows() < 2) clients.setRowCount(2);
    AddProtocolLine(QStringLiteral("Запрос параметров прибора для текущего соединения"));
    if (!BuildConnectionList(source, false, conversionError)) {
        if (conversionError && !conversionError->isEmpty()) return;
        AddProtocolLine(QStringLiteral("Параметры соединения не получены"));
    } else {
        AddProtocolLine(QStringLiteral("Параметры соединения получены"));
        const TPriborConnection c = m_connections.Items.at(m_connections.ParamsCursor);
        if (!m_link.Connect(c)) {
            AddProtocolLine(QStringLiteral("Ошибка при попытке запроса параметров прибора"));
        } else {
            MeterIdentity id;
            if (!QueryMeterIdentity(m_link, c, id)) {
                AddProtocolLine(QStringLiteral("Параметры не получены"));
            } else if (!id.factoryNumber.isEmpty() && !id.diameter.isEmpty()) {
                AddProtocolLine(QStringLiteral("Параметры прибора получены"));
                const int row = qBound(1, selectedRow, clients.rows() - 1);
                clients.setCell(2, row, id.factoryNumber);
                clients.setCell(3, row, id.diameter);
            } else {
                AddProtocolLine(QStringLiteral("Получены не корректные данные"));
            }
            m_fixedPump.pump();
            m_link.Disconnect(c);
        }
    }
    AddProtocolLine(kIdle);
}

bool MeterSession::StartGetArch(const ConnectionSource& source, const ArchivePeriod& period,
                                QString* conversionError) {
    if (clearProtocolFirst) m_log.clear();
    if (!BuildConnectionList(source, false, conversionError)) {
        if (conversionError && !conversionError->isEmpty()) return false;
        AddProtocolLine(kNoLinks);
        AddProtocolLine(kIdle);
        return false;
    }
    AddProtocolLine(QStringLiteral("Получен список соединений (всего ") +
                    QString::number(m_connections.Count) + QStringLiteral("):"));
    for (int k = 0; k < m_connections.Count; ++k)
        AddProtocolLine(QString::number(k + 1) + QStringLiteral(": ") +
                        DescribeConnection(m_connections.Items[k]));
    Q_EMIT runStarted();
    StopRequested = false;
    if (period.newAsk) m_tables.archive.clearRows(1);
    for (const TPriborConnection& c : std::as_const(m_connections.Items)) {
        if (m_link.Connect(c)) {
            QElapsedTimer t;
            t.start();
            PollArchive(c, period);
            AddProtocolLine(QStringLiteral("Чтение данных завершенно (t=") + ElapsedText(t.elapsed()) + u')');
            m_link.Disconnect(c);
        }
        if (StopRequested) break;
    }
    ClearConnectionList();
    AddProtocolLine(kIdle);
    Q_EMIT runFinished();
    return true;
}

void MeterSession::StopGetArch() {
    StopRequested = true;
    AddProtocolLine(QStringLiteral("Остановка процесса"));
}

bool MeterSession::IsDuplicateRequest(const QString& connectionText, const QString& momentText) const {
    const TextTable& a = m_tables.archive;
    for (int r = 1; r < a.rows(); ++r)
        if (a.cell(3, r) == momentText && a.cell(8, r) == connectionText) return true;
    return false;
}

void MeterSession::PollArchive(const TPriborConnection& c, const ArchivePeriod& period) {
    MeterIdentity id;
    if (!QueryMeterIdentity(m_link, c, id)) {
        AddProtocolLine(QStringLiteral("Отсутствует связь с прибором учета"));
        return;
    }
    AddMeterRow(m_tables.clients, id.factoryNumber, id.diameter);

    const QDateTime now = m_clock.now();
    const qint64 currentHour = ReadingTime::minutesOf(now.date(), now.time().hour());
    qint64 first, last, step;
    if (period.hourly) {
        AddProtocolLine(QStringLiteral("Запрос часового архива"));
        first = ReadingTime::minutesOf(period.startDate, period.startHour);
        step = 60;
    } else {
        AddProtocolLine(QStringLiteral("Запрос суточного архива"));
        first = ReadingTime::minutesOf(period.startDate, 0);
        step = 1440;
    }
    last = ReadingTime::minutesOf(period.stopDate, period.stopHour);
    first = qMin(first, currentHour);
    last = qMin(last, currentHour);

    const QString connectionText = DescribeConnection(c);
    qint64 t = last;
    do {
        bool done = false;
        int k = 0;
        do {
            const qint64 moment = t - qint64(k) * 60;
            const QString momentText = ReadingTime::format(moment);
            AddProtocolLine(QStringLiteral("Запрос показаний на момент ") + momentText);
            Q_EMIT archiveMoment(momentText);
            m_fixedPump.pump();
            if (period.excludeRepeats && IsDuplicateRequest(connectionText, momentText)) {
                AddProtocolLine(QStringLiteral("Дублирующий запрос пропущен"));
                done = true;
            } else {
                ArchiveRecord rec;
                if (QueryArchiveRecord(m_link, c, ReadingTime::dateTimeOf(moment), rec)) {
                    TextTable& a = m_tables.archive;
                    const int row = a.rows();
                    a.setRowCount(row + 1);
                    a.setRowTexts(row, {QString::number(row), id.factoryNumber, id.diameter, momentText,
                                        rec.V, rec.Vrev, rec.operatingTime, QString(), connectionText});
                    done = true;
                } else {
                    AddProtocolLine(QStringLiteral("Ответ не получен"));
                }
            }
            ++k;
            if (StopRequested) return;
        } while (!period.hourly && !done && k <= 23);
        t -= step;
    } while (!StopRequested && t >= first);
}

void MeterSession::RereadArchiveRow(int row) {
    AddProtocolLine(QStringLiteral("Запрос показаний текущего прибора для текущей даты"));
    TextTable& a = m_tables.archive;
    const bool inTable = row >= 1 && row < a.rows();
    const QString momentText = inTable ? a.cell(3, row) : QString();
    const auto minutes = ReadingTime::parseMinutes(momentText);
    const auto c = inTable ? ParseConnection(a.cell(8, row)) : std::nullopt;
    if (!minutes || !c) {
        AddProtocolLine(QStringLiteral("Запрос показаний не возможен"));
    } else if (!m_link.Connect(*c)) {
        AddProtocolLine(QStringLiteral("Ошибка при попытке запроса показаний"));
    } else {
        AddProtocolLine(QStringLiteral("Запрос показаний на момент ") + momentText);
        ArchiveRecord rec;
        if (QueryArchiveRecord(m_link, *c, ReadingTime::dateTimeOf(*minutes), rec)) {
            a.setCell(6, row, rec.operatingTime);
            a.setCell(4, row, rec.V);
            a.setCell(5, row, rec.Vrev);
            AddProtocolLine(QStringLiteral("Показания получены"));
        } else {
            AddProtocolLine(QStringLiteral("Показания не получены"));
        }
        m_fixedPump.pump();
        m_link.Disconnect(*c);
    }
    AddProtocolLine(kIdle);
}
