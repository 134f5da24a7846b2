#pragma once

// PNG files written byte by byte, for colour types Qt's own writer never produces
// (greyscale with alpha, 16-bit samples, transparency chunks).

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <QtEndian>

#include <cstdint>

namespace inkora::testing {

inline std::uint32_t crc32Of(const QByteArray &bytes)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= std::uint8_t(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline QByteArray bigEndian32(std::uint32_t v)
{
    QByteArray out(4, '\0');
    qToBigEndian(v, out.data());
    return out;
}

inline QByteArray pngChunk(const char *type, const QByteArray &data)
{
    const QByteArray typed = QByteArray(type, 4) + data;
    return bigEndian32(std::uint32_t(data.size())) + typed + bigEndian32(crc32Of(typed));
}

/// A PNG of `width` × `height` with the given colour type and bit depth, whose unfiltered rows
/// are `rows` (each row without its filter byte), and an optional tRNS chunk.
inline QByteArray handmadePng(std::uint32_t width, std::uint32_t height, std::uint8_t bitDepth, std::uint8_t colourType,
                              const QByteArray &rows, std::uint32_t rowBytes, const QByteArray &trns = QByteArray())
{
    QByteArray header = bigEndian32(width) + bigEndian32(height);
    header += char(bitDepth);
    header += char(colourType);
    header += QByteArray(3, '\0'); // compression, filter, interlace
    QByteArray raw;
    for (std::uint32_t y = 0; y < height; ++y)
        raw += '\0' + rows.mid(qsizetype(y * rowBytes), qsizetype(rowBytes));
    const QByteArray zlib = qCompress(raw).mid(4); // qCompress prefixes the length
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    png += pngChunk("IHDR", header);
    if (!trns.isEmpty())
        png += pngChunk("tRNS", trns);
    png += pngChunk("IDAT", zlib);
    png += pngChunk("IEND", QByteArray());
    return png;
}

/// A PNG file of `image` as Qt writes it.
inline QByteArray pngOf(const QImage &image)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "png").write(image);
    return png;
}

} // namespace inkora::testing
