// The merge board's enumerations.
namespace Zelk.Tarvo.Data {
public enum MergeGridState { Close = 0, Open = 1 }
public enum MergeGridGroupState { Null = 0, Lock = 1, Unlock = 2, Ready = 3, Open = 4 }
}
