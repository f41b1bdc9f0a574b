#pragma once

#include <string_view>

namespace brantel {

// Keys of the German/English text table, in table order.
enum class Msg {
    MenuFile,
    MenuLoadFile,
    MenuSaveOutput,
    MenuExit,
    MenuEdit,
    MenuClearOutput,
    MenuFind,
    MenuFindAgain,
    MenuOptions,
    MenuShowVertexFace,
    MenuShowBoxes,
    MenuLanguage,
    MenuShowSpheres,
    MenuSurfaceSummary,
    MenuHelp,
    MenuAbout,
    FilterCollisionFiles,
    FilterTextFiles,
    FindCaption,
    FindChooseObject,
    FindSearchFor,
    FindInWholeText,
    FindInObjectNames,
    PleaseWait,
    ErrReadCollision,
    ErrNoCollisionData,
    LabelRadius,
    LabelCenter,
    LabelMinimum,
    LabelMaximum,
    LabelVertexCount,
    ErrReadVertex,
    LabelFaceCount,
    ErrReadFace,
    MsgNoOutputText,
    LabelObjectCount,
    LabelSphereCount,
    ErrReadSphere,
    LabelBoxCount,
    ErrReadBox,
    MsgSearchNotFound,
    // The report view's context menu.
    ContextCopy,
    ContextSelectAll,
    // The View menu and the file check.
    MenuView,
    MenuCheckFile,
    MsgNoProblems,
    // The comparison window.
    MenuCompareWith,
    CompareCaption,
    // "|"-separated word lists for the findings of a comparison.
    CompareKinds,
    CompareFieldNames,
    CompareSectionNames,
    CompareElementNames,
    CompareWords,
    CompareTrailingBytes,
    CompareNoDifferences,
    MsgNoFileLoaded,
    // The geometry window.
    MenuGeometry,
    GeometryTitle,
    GeometryNoOpenGL,
    GeometryFileChanged,
    GeometryCannotRead,
    GeometryNoObject,
    GeometryFacesBeyondVertexCount,
    GeometryNonFinite,
    GeometryUnusedVertices,
    GeometryNoReportLine,
    GeometrySurface,
    GeometrySphere,
    GeometryBox,
    GeometryVertex,
    GeometryFace,
    GeometrySpheres,
    GeometryBoxes,
    GeometryFaces,
    // Writing collision files.
    MenuSaveCollisionFile,
};

inline constexpr int kMessageCount = 75;
inline constexpr int kGerman = 0;
inline constexpr int kEnglish = 1;

// The text of `key` in the language `languageIndex` (0 German, 1 English) as
// Windows-1252 bytes. Callers keep the index in 0..1; anything else is clamped.
std::string_view MessageCatalogue(Msg key, int languageIndex);

}  // namespace brantel
