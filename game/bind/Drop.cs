// The drop-table interface that script classes implement (through the host's adaptor).
using System.Collections.Generic;

namespace Zelk.Tarvo.Data.Drop {
public interface IDropTable {
    List<DropResult> Execute(List<string> dropList = null);
    List<string> ItemList();
}
}
